#include "core/Settings.h"

#include "core/AppContext.h"
#include "core/ReaderTables.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <functional>

namespace tikora {

namespace {

constexpr int OverflowError = 6;

// Reads the fields of one key; every field is guarded on its own.
class KeyReader
{
  public:
    KeyReader(AppContext& ctx, const QString& key) : m_ctx(ctx), m_key(key)
    {
        m_rows = ctx.SettingsDb.rowsOfKey(key, &m_error);
    }

    void text(const QString& field, const QString& fallback, QString& target)
    {
        if (const auto value = read(field, fallback))
            target = *value;
    }

    void int16(const QString& field, const QString& fallback, qint16& target)
    {
        const auto value = read(field, fallback);
        if (!value)
            return;
        const auto number = toInt16(*value);
        if (!number) {
            report(OverflowError,
                   QStringLiteral("Overflow: the setting %1/%2 (\"%3\") is not a 16-bit number.")
                       .arg(m_key, field, *value));
            return;
        }
        target = *number;
    }

    // A number with its rule on load: `valid` false replaces it by `replacement`.
    void number(const QString& field, const QString& fallback, qint16& target,
                const std::function<bool(double)>& valid, qint16 replacement)
    {
        if (const auto value = read(field, fallback)) {
            const double n = std::nearbyint(leadingNumber(*value));
            target = valid(n) ? static_cast<qint16>(n) : replacement;
        }
    }

    void flag(const QString& field, const QString& fallback, bool& target)
    {
        if (const auto value = read(field, fallback))
            target = leadingNumber(*value) != 0.0;
    }

  private:
    std::optional<QString> read(const QString& field, const QString& fallback)
    {
        if (!m_rows) {
            report(m_error.number, m_error.text);
            return std::nullopt;
        }
        return GetSetting(*m_rows, field, fallback);
    }

    void report(int number, const QString& text) { m_ctx.op.showError(QString(), text, number); }

    AppContext& m_ctx;
    QString m_key;
    std::optional<SettingRows> m_rows;
    DbError m_error;
};

} // namespace

QString setting::portDeviceField(int port)
{
    return QStringLiteral("PortDevice%1").arg(port);
}

void LoadSettings(AppContext& ctx)
{
    {
        KeyReader app(ctx, setting::Application);
        app.text(QStringLiteral("Data Source"), DataSourceText, ctx.AppSettings.DataSource);
        for (int i = 0; i < 3; ++i)
            app.text(QStringLiteral("TextSourceFile%1").arg(i + 1), QString(),
                     ctx.TextFileSettings.TextSourceFile[i]);
        app.text(QStringLiteral("TextDestination"), QString(), ctx.TextFileSettings.TextDestination);
        app.int16(QStringLiteral("DateFormat"), QStringLiteral("0"), ctx.TextFileSettings.DateFormat);
        app.text(QStringLiteral("Data File"), QString(), ctx.DatabaseSettings.DataFile);
        app.flag(QStringLiteral("Auto Import"), QStringLiteral("1"), ctx.DatabaseSettings.AutoImport);
        app.number(
            QStringLiteral("Type"), QStringLiteral("0"), ctx.AppSettings.ReaderType,
            [](double n) { return n == 0 || n == 1; }, KVT);
        app.number(
            QStringLiteral("Mode"), QStringLiteral("2"), ctx.AppSettings.ReaderMode,
            [](double n) { return n >= 0 && n <= 3; }, ModeSTA);
    }
    {
        KeyReader comm(ctx, setting::Communication);
        comm.number(
            QStringLiteral("Interface"), QStringLiteral("0"), ctx.CommSettings.Interface,
            [](double n) { return n == 0 || n == 1 || n == 2; }, RS232);
        comm.int16(QStringLiteral("PollDelay"), QStringLiteral("100"), ctx.CommSettings.PollDelay);
        comm.int16(QStringLiteral("PollTimeOut"), QStringLiteral("100"), ctx.CommSettings.PollTimeOut);
        comm.int16(QStringLiteral("MachineSpeed"), QStringLiteral("5"), ctx.CommSettings.MachineSpeed);
        comm.int16(QStringLiteral("Port"), QStringLiteral("2"), ctx.CommSettings.Port);
        comm.text(QStringLiteral("Settings"), QStringLiteral("9600,n,8,1"), ctx.CommSettings.Settings);
    }
    {
        KeyReader reader(ctx, setting::Reader);
        switch (ctx.CommSettings.Interface) {
        case RS232:
            ctx.CurrentReader.Address = NoAddress;
            reader.text(QStringLiteral("DefaultReader"), QString(), ctx.CurrentReader.ID);
            break;
        case RS485:
            reader.int16(QStringLiteral("DefaultAddr"), QStringLiteral("-2"), ctx.CurrentReader.Address);
            if (ctx.CurrentReader.Address >= NoAddress)
                ctx.CurrentReader.ID = ReaderIdByAddress(ctx, ctx.CurrentReader.Address);
            break;
        default:
            reader.text(QStringLiteral("DefaultIAddr"), QString(), ctx.CurrentNetReader.IPAddress);
            if (!ctx.CurrentNetReader.IPAddress.isEmpty())
                LoadNetReader(ctx, ctx.CurrentNetReader.IPAddress);
            break;
        }
    }
}

bool PutSetting(AppContext& ctx, const QString& key, const QString& field, const QVariant& value)
{
    if (const auto error = ctx.SettingsDb.put(key, field, settingText(value))) {
        ctx.op.showError(QString(), error->text, error->number);
        return false;
    }
    return true;
}

bool ImportSettingsDatabase(AppContext& ctx, const QString& path)
{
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
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS imported"));
        query.addBindValue(path);
        if (!query.exec()) {
            failure = query.lastError().text();
        } else {
            const char* statements[] = {
                "INSERT OR REPLACE INTO main.\"Registry\" (\"RegKey\", \"RegField\", \"RegValue\") "
                "SELECT \"RegKey\", \"RegField\", \"RegValue\" FROM imported.\"Registry\" ORDER BY rowid",
                "INSERT OR REPLACE INTO main.\"Reader\" (\"ID\", \"Address\") "
                "SELECT \"ID\", \"Address\" FROM imported.\"Reader\" ORDER BY rowid",
            };
            for (const char* statement : statements) {
                QSqlQuery copy(db);
                if (!copy.exec(QLatin1String(statement))) {
                    failure = copy.lastError().text();
                    break;
                }
            }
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
