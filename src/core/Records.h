#pragma once

#include <QString>
#include <QTime>
#include <array>

namespace tikora {

enum InterfaceKind : qint16 { RS232 = 0, RS485 = 1, TcpIp = 2 };
enum ReaderTypeKind : qint16 { KVT = 0, WLX100 = 1 };
enum ReaderModeKind : qint16 { ModeJ = 0, ModeDC = 1, ModeSTA = 2, ModeSA = 3 };

// Address values of CurrentReader besides 0..126.
inline constexpr qint16 NoAddress = -1;      // RS232: frames go unaddressed
inline constexpr qint16 NoReaderChosen = -2; // RS485 before a reader is selected

inline const QString DataSourceText = QStringLiteral("Text Files");
inline const QString DataSourcePelto = QStringLiteral("Varkel-Pelto 2.6");
inline const QString DataSourceGardo = QStringLiteral("Varkel-Gardo 6.0");

struct CommSettingsRecord
{
    qint16 Interface = RS232;
    qint16 Port = 2;
    QString Settings = QStringLiteral("9600,n,8,1");
    qint16 PollDelay = 100;
    qint16 PollTimeOut = 100;
    qint16 MachineSpeed = 5;
};

struct AppSettingsRecord
{
    QString DataSource = DataSourceText;
    qint16 ReaderType = KVT;
    qint16 ReaderMode = ModeSTA;
    QString TraceFile; // the byte trace for support: every byte on the reader links ("" none)
};

struct TextFileSettingsRecord
{
    std::array<QString, 3> TextSourceFile; // employee, schedule, department files
    qint16 DateFormat = 0;                 // 0 American, anything else European
    QString TextDestination;
};

struct DatabaseSettingsRecord
{
    QString DataFile;
    bool AutoImport = true;
};

// The companion product's work-week rules (all 0 until first loaded).
struct AttendanceSettingsRecord
{
    qint16 WorkDay = 0;       // first day of the work week, 1 Sunday to 7 Saturday
    QTime DayStartTime{0, 0}; // a work day runs from DayStartTime to DayStartTime the next day
    int DayStartHours = 0;    // whole hours of DayStartTime
    qint16 GraceP = 0;        // grace period in minutes (schedule upload)
    qint16 RoundTotal = 0;    // worked minutes round to this many; 0 no rounding
};

struct CurrentReaderRecord
{
    QString ID;
    qint16 Address = 0;
};

struct CurrentNetReaderRecord
{
    QString Name;
    QString IPAddress;
    QString User;
    QString Password;
};

} // namespace tikora
