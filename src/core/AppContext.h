#pragma once

#include "core/Clock.h"
#include "core/Operator.h"
#include "core/Records.h"
#include "core/SettingsStore.h"
#include "core/Timing.h"

#include <QFile>
#include <memory>

namespace tikora {

// The state every part of the program shares, for one run. Engines receive
// it; nothing is a hidden global, so a test builds as many as it likes.
class AppContext final
{
    Q_DISABLE_COPY_MOVE(AppContext)
  public:
    AppContext(Operator& op, const Clock& clock, Timing timing = {});
    ~AppContext();

    Operator& op;
    const Clock& clock;
    Timing timing;

    CommSettingsRecord CommSettings;
    AppSettingsRecord AppSettings;
    TextFileSettingsRecord TextFileSettings;
    DatabaseSettingsRecord DatabaseSettings;
    CurrentReaderRecord CurrentReader;
    CurrentNetReaderRecord CurrentNetReader;
    AttendanceSettingsRecord AttendanceSettings;

    QString ProgramFolder; // always ends in "/"
    QString DataFolder;    // ProgramFolder + "Data/"
    QString ApplicationTitle = QStringLiteral("Varkel Tikora");
    SettingsStore SettingsDb;

    QString CompanionPassword;
    bool CompanionOpen = false;

    bool NetConnected = false;
    bool NetError = false;
    bool StopRequested = true; // true whenever no long exchange runs

    // The communications log; null while closed.
    std::unique_ptr<QFile> LogFile;

    // The settings the program adds of its own (see Settings.h), read when used.
    QString setting(const QString& key, const QString& field, const QString& fallback) const;
};

} // namespace tikora
