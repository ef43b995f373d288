/*
 * Loads and changes the settings that the shared records in AppContext mirror. A static table of
 * FieldRule entries pairs each Registry key and field with a fallback text, a conversion kind and
 * an accessor into the context. Both loadKey and ChangeSetting go through take, so a value read at
 * start and a value changed later are converted the same way. LoadSettings reads the Application
 * and Communication keys before the Reader key, because the current reader is chosen by the
 * interface just read. ImportSettingsDatabase copies rows from another file inside one transaction
 * and leaves reloading to the caller.
 */
#include "core/Settings.h"

#include "core/AppContext.h"
#include "core/Operator.h"
#include "core/Problem.h"
#include "core/ReaderTables.h"
#include "core/SettingRules.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <functional>
#include <variant>

namespace tikora {

namespace {

// The error number shown when a stored text does not fit a 16-bit record field, both in take and
// for the RS485 address in LoadSettings.
constexpr int OverflowError = 6;

// A setting that the shared records mirror, and the rule that puts its
// stored text into the record.
struct FieldRule
{
    // Chooses which case of take converts the text, and so which pointer type target must return:
    // Text needs QString*, Int16 and Choice need qint16*, Flag needs bool*. With a mismatch,
    // std::get throws std::bad_variant_access.
    enum class Kind {
        Text,   // as it is
        Int16,  // a 16-bit number; one that does not fit is reported and the record keeps its value
        Flag,   // true unless its leading number is 0
        Choice, // a number 0..max; anything else gives the replacement
    };
    using Target = std::variant<QString*, qint16*, bool*>;

    QString key;
    QString field;
    // Used when the Registry has no row for the field, and then converted exactly like a stored
    // text.
    QString fallback;
    Kind kind = Kind::Text;
    // Returns the address of the record member inside the context passed in, so one static rule
    // serves any context.
    std::function<Target(AppContext&)> target;
    // Only for Choice: the highest accepted number. Together with replacement, it decides what is
    // stored when the number falls below 0 or above max.
    int max = 0;
    qint16 replacement = 0;
};

const QList<FieldRule>& fieldRules()
{
    using K = FieldRule::Kind;
    // Built once on first use and never changed afterwards, so the pointers that fieldRule hands
    // out stay valid for the program's life.
    static const QList<FieldRule> rules = [] {
        QList<FieldRule> r;
        const QString app = setting::Application;
        const QString comm = setting::Communication;
        r << FieldRule{app, QStringLiteral("Data Source"), DataSourceText, K::Text,
                       [](AppContext& c) { return &c.AppSettings.DataSource; }};
        // Three rules, TextSourceFile1 to TextSourceFile3, each capturing its index i to reach
        // element 0..2 of the array.
        for (int i = 0; i < 3; ++i)
            r << FieldRule{app, QStringLiteral("TextSourceFile%1").arg(i + 1), QString(), K::Text,
                           [i](AppContext& c) { return &c.TextFileSettings.TextSourceFile[i]; }};
        r << FieldRule{app, QStringLiteral("TextDestination"), QString(), K::Text,
                       [](AppContext& c) { return &c.TextFileSettings.TextDestination; }};
        r << FieldRule{app, QStringLiteral("DateFormat"), QStringLiteral("0"), K::Int16,
                       [](AppContext& c) { return &c.TextFileSettings.DateFormat; }};
        r << FieldRule{app, QStringLiteral("Data File"), QString(), K::Text,
                       [](AppContext& c) { return &c.DatabaseSettings.DataFile; }};
        r << FieldRule{app, QStringLiteral("Auto Import"), QStringLiteral("1"), K::Flag,
                       [](AppContext& c) { return &c.DatabaseSettings.AutoImport; }};
        r << FieldRule{app, QStringLiteral("Trace File"), QString(), K::Text,
                       [](AppContext& c) { return &c.AppSettings.TraceFile; }};
        // Example: a stored Type of "1" gives 1; "5" or "-1" lies outside 0..1 and gives KVT.
        r << FieldRule{app,
                       QStringLiteral("Type"),
                       QStringLiteral("0"),
                       K::Choice,
                       [](AppContext& c) { return &c.AppSettings.ReaderType; },
                       1,
                       KVT};
        // Halves round to even before the range check: "2.5" gives 2, while "3.5" gives 4, which
        // is above 3 and so gives ModeSTA.
        r << FieldRule{app,
                       QStringLiteral("Mode"),
                       QStringLiteral("2"),
                       K::Choice,
                       [](AppContext& c) { return &c.AppSettings.ReaderMode; },
                       3,
                       ModeSTA};
        r << FieldRule{comm,
                       QStringLiteral("Interface"),
                       QStringLiteral("0"),
                       K::Choice,
                       [](AppContext& c) { return &c.CommSettings.Interface; },
                       2,
                       RS232};
        r << FieldRule{comm, QStringLiteral("PollDelay"), QStringLiteral("100"), K::Int16,
                       [](AppContext& c) { return &c.CommSettings.PollDelay; }};
        r << FieldRule{comm, QStringLiteral("PollTimeOut"), QStringLiteral("100"), K::Int16,
                       [](AppContext& c) { return &c.CommSettings.PollTimeOut; }};
        r << FieldRule{comm, QStringLiteral("MachineSpeed"), QStringLiteral("5"), K::Int16,
                       [](AppContext& c) { return &c.CommSettings.MachineSpeed; }};
        r << FieldRule{comm, QStringLiteral("Port"), QStringLiteral("2"), K::Int16,
                       [](AppContext& c) { return &c.CommSettings.Port; }};
        r << FieldRule{comm, QStringLiteral("Settings"), QStringLiteral("9600,n,8,1"), K::Text,
                       [](AppContext& c) { return &c.CommSettings.Settings; }};
        return r;
    }();
    return rules;
}

// Linear search over the table. Null means the setting has no mirror, which both ChangeSetting and
// isMirroredSetting rely on.
const FieldRule* fieldRule(const QString& key, const QString& field)
{
    for (const FieldRule& rule : fieldRules()) {
        if (rule.key == key && rule.field == field)
            return &rule;
    }
    return nullptr;
}

void report(AppContext& ctx, int number, const QString& text)
{
    ctx.op.showError(QString(), text, number);
}

// Puts a stored text into the record the rule names.
void take(AppContext& ctx, const FieldRule& rule, const QString& value)
{
    const FieldRule::Target target = rule.target(ctx);
    switch (rule.kind) {
    case FieldRule::Kind::Text:
        *std::get<QString*>(target) = value;
        return;
    case FieldRule::Kind::Int16:
        // Example: "100ms" stores 100. "40000" is out of range, so the record keeps its old number
        // and the overflow is shown.
        if (const auto number = toInt16(value)) {
            *std::get<qint16*>(target) = *number;
            return;
        }
        report(ctx, OverflowError,
               QStringLiteral("Overflow: the setting %1/%2 (\"%3\") is not a 16-bit number.")
                   .arg(rule.key, rule.field, value));
        return;
    case FieldRule::Kind::Flag:
        *std::get<bool*>(target) = leadingNumber(value) != 0.0;
        return;
    case FieldRule::Kind::Choice: {
        const double n = std::nearbyint(leadingNumber(value));
        *std::get<qint16*>(target) = n >= 0 && n <= rule.max ? static_cast<qint16>(n) : rule.replacement;
        return;
    }
    }
}

// Reads every mirrored field of one key; a key that cannot be read is
// reported once per field and the records keep their values.
void loadKey(AppContext& ctx, const QString& key)
{
    DbError error;
    // One query per key serves all of its fields. On failure rows is empty and error holds the
    // reason.
    const auto rows = ctx.SettingsDb.rowsOfKey(key, &error);
    for (const FieldRule& rule : fieldRules()) {
        if (rule.key != key)
            continue;
        if (!rows) {
            report(ctx, error.number, error.text);
            continue;
        }
        // A field without a row takes the rule's fallback, which goes through the same conversion.
        take(ctx, rule, GetSetting(*rows, rule.field, rule.fallback));
    }
}

} // namespace

QString setting::portDeviceField(int port)
{
    return QStringLiteral("PortDevice%1").arg(port);
}

void LoadSettings(AppContext& ctx)
{
    // Communication must be loaded before the switch below reads CommSettings.Interface.
    loadKey(ctx, setting::Application);
    loadKey(ctx, setting::Communication);
    // The current reader: the default of the configured interface.
    DbError error;
    // A failed read is reported once and leaves the current reader as it was.
    const auto rows = ctx.SettingsDb.rowsOfKey(setting::Reader, &error);
    if (!rows) {
        report(ctx, error.number, error.text);
        return;
    }
    switch (ctx.CommSettings.Interface) {
    case RS232:
        ctx.CurrentReader.Address = NoAddress;
        ctx.CurrentReader.ID = GetSetting(*rows, QStringLiteral("DefaultReader"), QString());
        break;
    case RS485: {
        // A missing DefaultAddr falls back to "-2". An unreadable number is reported, and the
        // address keeps its previous value.
        const QString text = GetSetting(*rows, QStringLiteral("DefaultAddr"), QStringLiteral("-2"));
        if (const auto address = toInt16(text)) {
            ctx.CurrentReader.Address = *address;
        } else {
            report(ctx, OverflowError,
                   QStringLiteral("Overflow: the setting %1/%2 (\"%3\") is not a 16-bit number.")
                       .arg(setting::Reader, QStringLiteral("DefaultAddr"), text));
        }
        // The reader ID is looked up only for an address not below NoAddress; otherwise the ID
        // stays unchanged.
        if (ctx.CurrentReader.Address >= NoAddress)
            ctx.CurrentReader.ID = ReaderIdByAddress(ctx, ctx.CurrentReader.Address);
        break;
    }
    // Any interface other than RS232 or RS485 takes the network reader. An empty DefaultIAddr
    // leaves it unloaded.
    default:
        ctx.CurrentNetReader.IPAddress = GetSetting(*rows, QStringLiteral("DefaultIAddr"), QString());
        if (!ctx.CurrentNetReader.IPAddress.isEmpty())
            LoadNetReader(ctx, ctx.CurrentNetReader.IPAddress);
        break;
    }
}

bool PutSetting(AppContext& ctx, const QString& key, const QString& field, const QVariant& value)
{
    // settingText turns bools into "-1" or "0" before they are stored.
    if (const auto error = ctx.SettingsDb.put(key, field, settingText(value))) {
        ctx.op.showError(QString(), error->text, error->number);
        return false;
    }
    return true;
}

bool ChangeSetting(AppContext& ctx, const QString& key, const QString& field, const QVariant& value)
{
    // Converted once, so the check, the write and the mirror all see the same text.
    const QString text = settingText(value);
    // A value the setting cannot hold would break the next start: refused, nothing stored.
    if (const auto refused = CheckSetting(key, field, text)) {
        ctx.op.showProblem(Problem::refused(*refused));
        return false;
    }
    // The mirror changes only after the write succeeds, so a failed write leaves both the record
    // and the Registry as they were.
    if (!PutSetting(ctx, key, field, text))
        return false;
    // Settings without a rule, such as the Reader defaults, are only stored.
    if (const FieldRule* rule = fieldRule(key, field))
        take(ctx, *rule, text);
    return true;
}

bool isMirroredSetting(const QString& key, const QString& field)
{
    return fieldRule(key, field) != nullptr;
}

bool ImportSettingsDatabase(AppContext& ctx, const QString& path)
{
    // Busy is cleared on every path below before any message is shown.
    ctx.op.setBusy(true);
    QString failure;
    {
        // Make sure the chosen file is a settings database before copying.
        SettingsStore other;
        if (const auto error = other.open(path))
            failure = error->text;
    }
    if (failure.isEmpty()) {
        QSqlDatabase db = ctx.SettingsDb.db();
        QSqlQuery query(db);
        // The path is bound as a value rather than spliced into the SQL text.
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS imported"));
        query.addBindValue(path);
        if (!query.exec()) {
            failure = query.lastError().text();
        } else {
            // INSERT OR REPLACE replaces a row only when it clashes with a unique or primary key
            // constraint of the main table. ORDER BY rowid copies rows in the other file's order.
            const char* statements[] = {
                "INSERT OR REPLACE INTO main.\"Registry\" (\"RegKey\", \"RegField\", \"RegValue\") "
                "SELECT \"RegKey\", \"RegField\", \"RegValue\" FROM imported.\"Registry\" ORDER BY rowid",
                "INSERT OR REPLACE INTO main.\"Reader\" (\"ID\", \"Address\") "
                "SELECT \"ID\", \"Address\" FROM imported.\"Reader\" ORDER BY rowid",
            };
            // All or nothing: a copy that fails half-way would leave settings
            // the running program does not hold.
            if (!db.transaction())
                failure = db.lastError().text();
            for (const char* statement : statements) {
                if (!failure.isEmpty())
                    break;
                QSqlQuery copy(db);
                if (!copy.exec(QLatin1String(statement)))
                    failure = copy.lastError().text();
            }
            if (failure.isEmpty() && !db.commit())
                failure = db.lastError().text();
            // Any failure, including a failed commit, rolls back the statements already run.
            if (!failure.isEmpty()) {
                db.rollback();
                failure = QStringLiteral("Nothing was imported; the settings are as they were. ") + failure;
            }
            // Detach runs whether or not the copy succeeded, so the name "imported" is free for
            // the next import.
            QSqlQuery detach(db);
            detach.exec(QStringLiteral("DETACH DATABASE imported"));
        }
    }
    ctx.op.setBusy(false);
    if (!failure.isEmpty()) {
        ctx.op.showError(QString(), failure);
        return false;
    }
    ctx.op.inform(QStringLiteral("Database was imported successfully."), Icon::Information);
    return true;
}

} // namespace tikora
