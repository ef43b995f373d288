/*
 * Wraps the SQLite settings file behind a named Qt SQL connection and provides the helpers that
 * turn stored texts into numbers. open checks that a file exists and has the tables and columns
 * the program reads before keeping it. create builds a new file from the schema script in the
 * resources. rowsOfKey, value and put read and write Registry rows by key and field. GetSetting,
 * leadingNumber, toInt16 and settingText are the shared conversions the settings loader uses when
 * it fills the records.
 */
#include "core/SettingsStore.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace tikora {

namespace {

// Qt keeps connections in one process-wide table keyed by name, so each store and each create call
// gets its own name. The atomic counter keeps names distinct across threads, for example
// "settings-0" and then "settings-1".
QString uniqueConnectionName(const char* prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1));
}

// A native code that is not a number becomes 0. An empty message becomes a generic text, so a
// shown error is never blank.
DbError errorOf(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return {error.nativeErrorCode().toInt(), text.isEmpty() ? QStringLiteral("Database error") : text};
}

// Splits the script on lines that hold only a semicolon; a semicolon at the end of a text line
// does not split. Lines starting with -- are dropped, and a trailing statement without a closing
// semicolon is kept. A missing resource gives an empty list, which create reports.
QStringList schemaStatements()
{
    QFile file(QStringLiteral(":/settings.sql"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList statements;
    QString current;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed() == QLatin1String(";")) {
            statements << current;
            current.clear();
        } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
            current += line + QLatin1Char('\n');
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current;
    return statements;
}

// The tables and columns the program reads; the reader table's ID and
// Address are read by position too, so they come first and in this order.
struct TableColumns
{
    const char* table;
    QStringList columns;
    // True when the columns must be the first ones of the table, in the listed order; false when
    // they may appear anywhere.
    bool ordered;
};

std::optional<QString> schemaProblem(const QSqlDatabase& db)
{
    const TableColumns expected[] = {
        {"Registry",
         {QStringLiteral("RegKey"), QStringLiteral("RegField"), QStringLiteral("RegValue")},
         false},
        {"Reader", {QStringLiteral("ID"), QStringLiteral("Address")}, true},
        {"Internet Reader",
         {QStringLiteral("Name"), QStringLiteral("IP Address"), QStringLiteral("User"),
          QStringLiteral("password")},
         false},
    };
    for (const TableColumns& want : expected) {
        const QString table = QLatin1String(want.table);
        QSqlQuery info(db);
        QStringList have;
        // PRAGMA takes no bound values; the table names are fixed above.
        if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            // Field 1 of each table_info row is the column name. No rows means the table does not
            // exist.
            while (info.next())
                have << info.value(1).toString();
        }
        if (have.isEmpty())
            return QStringLiteral("it has no table \"%1\".").arg(table);
        for (int i = 0; i < want.columns.size(); ++i) {
            const QString& column = want.columns.at(i);
            // Names compare case-insensitively. Example: a Reader table with columns id, address,
            // Note passes, while Address, ID fails on the first column.
            const bool found = want.ordered
                                   ? i < have.size() && have.at(i).compare(column, Qt::CaseInsensitive) == 0
                                   : have.contains(column, Qt::CaseInsensitive);
            if (!found)
                return want.ordered ? QStringLiteral("the columns of table \"%1\" are not %2.")
                                          .arg(table, want.columns.join(QStringLiteral(", ")))
                                    : QStringLiteral("table \"%1\" has no column \"%2\".").arg(table, column);
        }
    }
    return std::nullopt;
}

} // namespace

SettingsStore::SettingsStore() : m_connection(uniqueConnectionName("settings")) {}

SettingsStore::~SettingsStore()
{
    close();
}

std::optional<DbError> SettingsStore::open(const QString& path)
{
    // Reopening drops any earlier connection first, so the name is never registered twice.
    close();
    // Checked first because SQLite would otherwise create an empty file at a missing path.
    if (!QFileInfo(path).isFile())
        return DbError{dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path)};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        DbError error = errorOf(db.lastError());
        // The handle is released before removeDatabase, which needs no live copies of the
        // connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        return error;
    }
    // A file that is not a settings database opens fine in SQLite: check
    // that its tables have the columns the program reads.
    if (const auto wrong = schemaProblem(db)) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        return DbError{
            dberr::NotSettingsDatabase,
            QStringLiteral("%1 is not a settings database of this program: %2\r\n"
                           "Put back a copy that works, or move this file away and create a fresh one "
                           "with:\r\ntikora-cli --home \"%3\" init")
                .arg(file, *wrong, folder)};
    }
    // Set only on success; close clears it.
    m_path = path;
    return std::nullopt;
}

void SettingsStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The inner scope destroys this copy before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_path.clear();
}

bool SettingsStore::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

QSqlDatabase SettingsStore::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

std::optional<DbError> SettingsStore::create(const QString& path)
{
    // An existing file is never overwritten.
    if (QFileInfo::exists(path))
        return DbError{dberr::ObjectExists, QStringLiteral("'%1' already exists.").arg(path)};
    // Create the empty file with owner-only rights before anything is written.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return DbError{0, file.errorString()};
    }
    // Permissions are narrowed while the file is still empty, before any setting is written to it.
    restrictToOwner(path);
    const QString connection = uniqueConnectionName("create");
    std::optional<DbError> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            result = errorOf(db.lastError());
        } else {
            const QStringList statements = schemaStatements();
            if (statements.isEmpty())
                result = DbError{0, QStringLiteral("The settings schema is missing from the program.")};
            // Statements run in order and stop at the first failure, which becomes the result.
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    result = errorOf(query.lastError());
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // Any failure removes the half-made file, so a retry does not meet ObjectExists.
    if (result)
        QFile::remove(path);
    return result;
}

void SettingsStore::restrictToOwner(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<SettingRows> SettingsStore::rowsOfKey(const QString& key, DbError* error) const
{
    QSqlQuery query(db());
    // Ordering by rowid makes GetSetting's first match the earliest row when a field repeats.
    query.prepare(QStringLiteral(
        "SELECT \"RegField\", \"RegValue\" FROM \"Registry\" WHERE \"RegKey\" = ? ORDER BY rowid"));
    query.addBindValue(key);
    // A failure gives nullopt, unlike a key with no rows, which gives an empty list; error may be
    // null.
    if (!query.exec()) {
        if (error)
            *error = errorOf(query.lastError());
        return std::nullopt;
    }
    SettingRows rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString()});
    return rows;
}

QString SettingsStore::value(const QString& key, const QString& field, const QString& fallback) const
{
    // A read error is not reported; the caller simply gets the fallback.
    const auto rows = rowsOfKey(key);
    return rows ? GetSetting(*rows, field, fallback) : fallback;
}

std::optional<DbError> SettingsStore::put(const QString& key, const QString& field, const QString& value)
{
    QSqlQuery query(db());
    query.prepare(
        QStringLiteral("SELECT COUNT(*) FROM \"Registry\" WHERE \"RegKey\" = ? AND \"RegField\" = ?"));
    query.addBindValue(key);
    query.addBindValue(field);
    if (!query.exec() || !query.next())
        return errorOf(query.lastError());
    const bool found = query.value(0).toInt() > 0;
    QSqlQuery write(db());
    // Updates when a row exists and inserts otherwise; an update rewrites every row that matches
    // the key and field.
    if (found) {
        write.prepare(QStringLiteral(
            "UPDATE \"Registry\" SET \"RegValue\" = ? WHERE \"RegKey\" = ? AND \"RegField\" = ?"));
        write.addBindValue(value);
        write.addBindValue(key);
        write.addBindValue(field);
    } else {
        write.prepare(QStringLiteral(
            "INSERT INTO \"Registry\" (\"RegKey\", \"RegField\", \"RegValue\") VALUES (?, ?, ?)"));
        write.addBindValue(key);
        write.addBindValue(field);
        write.addBindValue(value);
    }
    if (!write.exec())
        return errorOf(write.lastError());
    return std::nullopt;
}

QString GetSetting(const SettingRows& rows, const QString& field, const QString& fallback)
{
    for (const auto& row : rows) {
        // The first matching row wins, and field names compare case-sensitively.
        if (row.first == field)
            return row.second;
    }
    return fallback;
}

double leadingNumber(const QString& text)
{
    // Accepts optional leading space, a sign and a decimal number without exponent. Examples: "
    // -12.5abc" gives -12.5, ".5" gives 0.5, "1e3" gives 1 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+(\.\d*)?|\.\d+)))"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

std::optional<qint16> toInt16(const QString& text)
{
    const double rounded = std::nearbyint(leadingNumber(text)); // the default rounding mode: halves to even
    // Checked after rounding: 32767.4 gives 32767, but 32767.5 rounds to 32768 and is refused.
    // Text with no number gives 0, not nullopt.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

QString settingText(const QVariant& value)
{
    // True is stored as "-1", which the Flag rule reads back as true; other types use QVariant's
    // own text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    return value.toString();
}

} // namespace tikora
