#pragma once

#include "readersim/Types.h"

#include <QJsonObject>

#include <optional>

namespace readersim {

struct LineConfig
{
    QString name;
    LineKind kind = LineKind::RS232;
    QString link; // optional: a symbolic link to the pseudo-terminal, kept at this path
    bool pacing = false;
    QList<ReaderState> readers;
};

struct NetworkConfig
{
    QString name; // also the reader's name
    quint16 port = 0;
    ReaderState reader;
};

struct Scenario
{
    quint32 seed = 1;
    QList<LineConfig> lines;
    QList<NetworkConfig> network;
};

// Reads a scenario (format in docs/reader-protocol.md). Generated records are drawn here, so the
// result is fixed by the text and the seed (seedOverride replaces the scenario's own seed).
bool parseScenario(const QByteArray& json, Scenario* scenario, QString* error,
                   std::optional<quint32> seedOverride = std::nullopt);
bool readerFromJson(const QJsonObject& object, quint32 seed, const QDateTime& defaultClock,
                    ReaderState* reader, QString* error);
bool faultsFromJson(const QJsonObject& object, Faults* faults, QString* error);

} // namespace readersim
