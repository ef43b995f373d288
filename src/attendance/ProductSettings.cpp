/*
 * Reads and writes per-product settings under a fixed software key path. On Windows they live in
 * the HKEY_LOCAL_MACHINE registry; elsewhere they live in an ini file in the program folder, which
 * is read whole, changed in memory and rewritten. ReadProductSetting stores the fallback when the
 * key or section is missing, and WriteProductSetting sets one value. The load functions fill
 * ctx.AttendanceSettings from these values. Failures go to the operator through ShowRegistryError
 * rather than back to the caller.
 */
#include "attendance/ProductSettings.h"

#include "core/AppContext.h"
#include "core/Records.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

namespace tikora {

namespace {

// Joins the fixed prefix, product path and section with backslashes; outside Windows this whole
// path is the ini section name.
QString keyPath(const QString& productPath, const QString& section)
{
    return QStringLiteral("Software\\Brundle\\") + productPath + QLatin1Char('\\') + section;
}

#ifndef Q_OS_WIN
// Brundle.ini: "[key path]" headers, then "Name=Value" lines.
struct IniFile
{
    struct Section
    {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    QList<Section> sections;

    // Section names match case-insensitively, and the first match wins.
    Section* find(const QString& name)
    {
        for (Section& s : sections) {
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        }
        return nullptr;
    }
};

// Nothing read (and no error) when the file does not exist.
bool readIni(const QString& path, IniFile* ini)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    IniFile::Section* current = nullptr;
    // Blank lines and lines starting with ; or # are skipped, so a later rewrite drops them; lines
    // before the first header or with nothing before '=' are ignored.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A header that repeats later in the file adds its values to the first section of that
            // name.
            current = ini->find(name);
            if (!current) {
                ini->sections.append({name, {}});
                current = &ini->sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current && eq > 0)
            current->values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return true;
}

bool writeIni(const QString& path, const IniFile& ini)
{
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray text;
    for (const auto& section : ini.sections) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + section.name.toUtf8() + "]\n";
        for (const auto& [name, value] : section.values)
            text += name.toUtf8() + '=' + value.toUtf8() + '\n';
    }
    file.write(text);
    return file.commit();
}

// Replaces the first value whose name matches case-insensitively; otherwise appends it.
void setValue(IniFile::Section& section, const QString& name, const QString& value)
{
    for (auto& entry : section.values) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    section.values.append({name, value});
}
#endif

} // namespace

// On Windows this returns the registry hive's name rather than a file path.
QString productSettingsFile(const AppContext& ctx)
{
#ifdef Q_OS_WIN
    Q_UNUSED(ctx)
    return QStringLiteral("HKEY_LOCAL_MACHINE");
#else
    return ctx.ProgramFolder + QStringLiteral("Brundle.ini");
#endif
}

QString ReadProductSetting(AppContext& ctx, const QString& productPath, const QString& section,
                           const QString& name, const QString& fallback)
{
    const QString path = keyPath(productPath, section);
#ifdef Q_OS_WIN
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\") + path, QSettings::NativeFormat);
    // A key with no values and no subkeys counts as not set up: the fallback is written there and
    // returned.
    if (key.childKeys().isEmpty() && key.childGroups().isEmpty()) {
        key.setValue(name, fallback);
        key.sync();
        if (key.status() != QSettings::NoError)
            ShowRegistryError(ctx.op, regerr::CannotWrite);
        return fallback;
    }
    if (key.status() != QSettings::NoError) {
        ShowRegistryError(ctx.op, regerr::AccessDenied);
        return fallback;
    }
    const QString value = key.value(name).toString();
    // An empty or absent value gives the fallback.
    return value.isEmpty() ? fallback : value;
#else
    const QString file = productSettingsFile(ctx);
    IniFile ini;
    if (!readIni(file, &ini)) {
        ShowRegistryError(ctx.op, regerr::AccessDenied);
        return fallback;
    }
    if (IniFile::Section* existing = ini.find(path)) {
        for (const auto& [field, value] : existing->values) {
            if (field.compare(name, Qt::CaseInsensitive) == 0)
                return value.isEmpty() ? fallback : value;
        }
        return fallback; // a missing value: its default, nothing written
    }
    // Only a missing section is created, holding just this name with its fallback.
    ini.sections.append({path, {{name, fallback}}});
    if (!writeIni(file, ini))
        ShowRegistryError(ctx.op, regerr::CannotWrite);
    return fallback;
#endif
}

bool WriteProductSetting(AppContext& ctx, const QString& productPath, const QString& section,
                         const QString& name, const QString& value)
{
    const QString path = keyPath(productPath, section);
#ifdef Q_OS_WIN
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\") + path, QSettings::NativeFormat);
    key.setValue(name, value);
    key.sync();
    if (key.status() != QSettings::NoError) {
        ShowRegistryError(ctx.op, regerr::CannotWrite);
        return false;
    }
    return true;
#else
    const QString file = productSettingsFile(ctx);
    IniFile ini;
    // A file that cannot be read is not rewritten, so its other settings are not lost.
    if (!readIni(file, &ini)) {
        ShowRegistryError(ctx.op, regerr::AccessDenied);
        return false;
    }
    IniFile::Section* target = ini.find(path);
    if (!target) {
        ini.sections.append({path, {}});
        target = &ini.sections.last();
    }
    setValue(*target, name, value);
    if (!writeIni(file, ini)) {
        ShowRegistryError(ctx.op, regerr::CannotWrite);
        return false;
    }
    return true;
#endif
}

// Maps the regerr codes to a message for the operator; any other code shows nothing.
void ShowRegistryError(Operator& op, int code)
{
    QString text;
    switch (code) {
    case regerr::AccessDenied:
        text = QStringLiteral("Acces to Registry Denied.");
        break;
    case regerr::OutOfMemory:
        text = QStringLiteral("Out of memory.");
        break;
    case regerr::InvalidParameter:
        text = QStringLiteral("Invalid Parameter");
        break;
    case regerr::Corrupt:
        text = QStringLiteral("Corrupt Registry Database!");
        break;
    case regerr::BadKey:
        text = QStringLiteral("Key name is bad!");
        break;
    case regerr::CannotOpen:
        text = QStringLiteral("Cannot Open Key.");
        break;
    case regerr::CannotWrite:
        text = QStringLiteral("Cannot Write Key.");
        break;
    default:
        return;
    }
    op.showError(QString(), text);
}

namespace {

// Tries the 24-hour forms first, then 12-hour with AM/PM: "7:30 PM" fails "H:mm" and "H:mm:ss",
// then parses as 19:30.
std::optional<QTime> readDayStart(const QString& text)
{
    for (const char* format : {"H:mm", "H:mm:ss", "h:mm AP", "h:mm:ss AP", "h:mmAP"}) {
        const QTime time = QTime::fromString(text.trimmed(), QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// Each setting keeps its earlier value in ctx when the stored text does not convert; reading a
// setting that has no key or section creates it.
void loadProduct(AppContext& ctx, const QString& productPath, const QString& section, bool withRoundTotal)
{
    AttendanceSettingsRecord& rules = ctx.AttendanceSettings;
    const auto read = [&](const char* name, const char* fallback) {
        return ReadProductSetting(ctx, productPath, section, QLatin1String(name), QLatin1String(fallback));
    };
    if (const auto day = toInt16(read("WorkDay", "2")))
        rules.WorkDay = *day;
    if (const auto start = readDayStart(read("DayStartTime", "00:00")))
        rules.DayStartTime = *start;
    // Whole hours of the day start, with the minutes dropped: 07:45 gives 465 / 60 = 7.
    rules.DayStartHours = (rules.DayStartTime.hour() * 60 + rules.DayStartTime.minute()) / 60;
    if (const auto grace = toInt16(read("GraceP", "0")))
        rules.GraceP = *grace;
    // Only Pelto reads RoundTotal through ReadProductSetting, so only Pelto's key receives its
    // default.
    if (withRoundTotal) {
        if (const auto round = toInt16(read("RoundTotal", "5")))
            rules.RoundTotal = *round;
    }
}

} // namespace

void LoadPeltoSettings(AppContext& ctx)
{
    loadProduct(ctx, PeltoProductPath, PeltoSection, true);
}

void LoadGardoSettings(AppContext& ctx)
{
    loadProduct(ctx, GardoProductPath, GardoSection, false);
}

void LoadProductSettings(AppContext& ctx)
{
    // A DataSource that is neither Pelto nor Gardo loads nothing and leaves the settings as they
    // were.
    if (ctx.AppSettings.DataSource == DataSourcePelto) {
        LoadPeltoSettings(ctx);
    } else if (ctx.AppSettings.DataSource == DataSourceGardo) {
        // Gardo's own work week; the rounding is Pelto's setting (its
        // default when Pelto was never set up): read it without creating
        // Pelto's key on a machine without Pelto.
        LoadGardoSettings(ctx);
        // Set first, so a missing section, a missing value or text that does not convert keeps 5.
        ctx.AttendanceSettings.RoundTotal = 5;
#ifndef Q_OS_WIN
        IniFile ini;
        // Read straight from the file rather than through ReadProductSetting, which would add
        // Pelto's section with its default.
        if (readIni(productSettingsFile(ctx), &ini)) {
            if (IniFile::Section* pelto = ini.find(keyPath(PeltoProductPath, PeltoSection))) {
                for (const auto& [field, value] : pelto->values) {
                    if (field.compare(QLatin1String("RoundTotal"), Qt::CaseInsensitive) == 0) {
                        if (const auto round = toInt16(value))
                            ctx.AttendanceSettings.RoundTotal = *round;
                    }
                }
            }
        }
#else
        QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\") + keyPath(PeltoProductPath, PeltoSection),
                      QSettings::NativeFormat);
        // A value that does not convert leaves the 5 set above.
        if (const auto round = toInt16(key.value(QStringLiteral("RoundTotal")).toString()))
            ctx.AttendanceSettings.RoundTotal = *round;
#endif
    }
}

} // namespace tikora
