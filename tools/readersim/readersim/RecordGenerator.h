#pragma once

#include "readersim/Types.h"

namespace readersim {

struct GeneratorOptions
{
    int cards = 25;    // how many different cards punch
    int idDigits = 4;  // digits of a card number
    QDateTime until;   // the last punch is before this; invalid: 2026-03-02 18:00
    QString firstCard; // non-empty: card numbers count up from here instead of being drawn
};

// Plausible punches: on working days each card clocks in between 07:00 and 09:00 and out between
// 16:00 and 18:00, going back from `until` until `count` punches exist; returned oldest first.
// The same seed gives the same punches.
QList<Record> generateRecords(quint32 seed, int count, const GeneratorOptions& options = {});
QStringList generateCardIds(quint32 seed, int count, int idDigits = 4);

// A stable seed for one reader from the scenario's seed and the reader's name.
quint32 readerSeed(quint32 seed, const QString& name);

} // namespace readersim
