#pragma once

#include "options/ReaderClock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tikora {

class ReaderSession;

// One reader's clock as the command line reports it.
struct ReaderClockReport
{
    QString reader;      // the reader's name (ID, network reader name)
    qint16 address = -1; // RS485 address, -1 otherwise
    bool answered = false;
    QString shown; // as the clock window shows it
    // Reader minus computer, in whole seconds; nothing without a clock reply.
    std::optional<qint64> offsetSeconds;
    ClockSetResult set = ClockSetResult::NotSent; // set-time only
    // Why a row of the reader list was not served ("" when it was).
    QString skipped;
};

// Reads the clock of the current reader, or of every reader of the RS485
// reader list when `allReaders` (the current reader on RS232 and TCP/IP). A
// list row without a reader address gets a report that says it was skipped;
// the current reader stays as it is.
QList<ReaderClockReport> ReadReaderClocks(ReaderSession& session, bool allReaders);

// Sets the clock of the current reader (or of every reader) to the
// computer's time, or to `at`, with the true weekday, then reads it back.
// The time goes out at the start of a second, so a reader that keeps it is
// within a second of the computer.
QList<ReaderClockReport> SetReaderClocks(ReaderSession& session, bool allReaders,
                                         const std::optional<QDateTime>& at);

} // namespace tikora
