#pragma once

#include "core/Problem.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace tikora {

// Database errors the program acts on, by number.
namespace dberr {
inline constexpr int ObjectExists = 3012;
inline constexpr int FileNotFound = 3024;
inline constexpr int PasswordRefused = 3031;
// The program's own: a file that opens but lacks the settings tables.
inline constexpr int NotSettingsDatabase = 3343;
} // namespace dberr

// A database error: its number (see dberr) and text.
using DbError = Problem;

// The rows of one Registry key: (RegField, RegValue) in table order.
using SettingRows = QList<QPair<QString, QString>>;

// The settings database Clock02.db: the Registry triples and the two reader
// directories. Every value is bound, never pasted into statement text.
class SettingsStore final
{
    Q_DISABLE_COPY_MOVE(SettingsStore)
  public:
    static constexpr auto FileName = "Clock02.db";

    SettingsStore();
    ~SettingsStore();

    // Opens an existing settings database; error 3024 when the file is missing,
    // NotSettingsDatabase when its tables lack the columns the program reads.
    // Its permissions are left as they are: another program's file (Import
    // Database) keeps its own.
    std::optional<DbError> open(const QString& path);
    void close();
    bool isOpen() const;
    QSqlDatabase db() const;
    QString path() const { return m_path; }

    // Creates a settings database with the empty tables, readable and writable
    // by its owner only (it holds reader passwords).
    static std::optional<DbError> create(const QString& path);
    // Makes sure a file is readable and writable by its owner only.
    static void restrictToOwner(const QString& path);

    // The rows of one key, or an error when they cannot be read.
    std::optional<SettingRows> rowsOfKey(const QString& key, DbError* error = nullptr) const;
    // One value, `fallback` when the row is missing or cannot be read.
    QString value(const QString& key, const QString& field, const QString& fallback = {}) const;
    // Inserts the row or updates the one that exists.
    std::optional<DbError> put(const QString& key, const QString& field, const QString& value);

  private:
    QString m_connection;
    QString m_path;
};

// The value of the first row named `field`, or `fallback` when there is none.
QString GetSetting(const SettingRows& rows, const QString& field, const QString& fallback);

// The leading decimal number of a text, 0 when it does not start with one.
double leadingNumber(const QString& text);
// That number rounded half to even; nothing when it does not fit 16 bits.
std::optional<qint16> toInt16(const QString& text);

// A setting's text form: booleans as -1/0, numbers in plain decimal.
QString settingText(const QVariant& value);

} // namespace tikora
