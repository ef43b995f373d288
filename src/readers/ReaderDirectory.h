#pragma once

#include "core/Problem.h"

#include <QList>
#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <optional>

class QSqlQueryModel;

namespace tikora {

class AppContext;

// The table model of a reader directory grid. A column named "password" is
// never shown in clear: what a view displays or offers as a tip is a mask
// (empty stays empty). Its edit value stays the stored one, which the model
// itself needs to find the row when it saves it.
class ReaderTableModel final : public QSqlTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderTableModel)
  public:
    ReaderTableModel(QObject* parent, const QSqlDatabase& db);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Texts with control characters are refused: names, users and passwords
    // travel to readers, where a line end would start a command of its own.
    // An RS485 reader's address must be one a reader answers to (0..126).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool isMasked(int column) const;
    static inline const QString Mask = QStringLiteral("********");

  signals:
    // A value was refused; `text` says which and why.
    void valueRefused(const QString& text);
};

// The two reader directories of the settings database: the RS485 readers
// (table Reader: ID, Address) and the network readers (table Internet
// Reader: Name, IP Address, User, password). The grids, the selection
// windows and tikora-cli readers/netreaders all read and write them here.
// Passwords are written, never read back out.
class ReaderDirectory final
{
  public:
    explicit ReaderDirectory(AppContext& ctx) : m_ctx(ctx) {}

    enum class Table { Serial, Network };
    static QString tableName(Table table);

    // An editable model of one table for a grid (OnManualSubmit), its rows
    // in table order.
    ReaderTableModel* editableModel(Table table, QObject* parent) const;
    // Every row of the RS485 directory in table order (the selection window).
    QSqlQueryModel* selectionModel(QObject* parent) const;
    // The entries of the network reader list: "IP address-Name", in table order.
    QStringList netReaderEntries() const;
    // The IP address of such an entry: its text before the first "-".
    static QString ipOfEntry(const QString& entry);

    struct SerialReader
    {
        QString id;
        QString address;
    };
    struct NetReader
    {
        QString name;
        QString ipAddress;
        QString user;
    };
    // The RS485 readers by address; the network readers in table order.
    std::optional<Problem> serialReaders(QList<SerialReader>& rows) const;
    std::optional<Problem> netReaders(QList<NetReader>& rows) const;

    // Refused (nothing written): an address that is no reader address, an ID
    // that is empty or longer than 50 characters, an ID already listed.
    std::optional<Problem> addSerialReader(const QString& id, int address);
    // Refused when no reader has the ID.
    std::optional<Problem> removeSerialReader(const QString& id);
    // Refused: a name empty or longer than 50 characters, an unusable
    // address (host, address or [v6], optionally :port), a user or password
    // longer than 50, control characters, an address already listed.
    std::optional<Problem> addNetReader(const QString& name, const QString& ipAddress, const QString& user,
                                        const QString& password);

  private:
    AppContext& m_ctx;
};

} // namespace tikora
