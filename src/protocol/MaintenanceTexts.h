#pragma once

#include "core/Operator.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tikora {

// The command texts and answer judging of the one-shot maintenance commands.
// Pure: the exchanges live in Maintenance.h.
namespace cmdtext {
inline const QByteArray Version = QByteArrayLiteral("V");
// The factory reset carries its own NUL on every interface.
inline const QByteArray Reset = QByteArray("\0U", 2);
inline const QByteArray Counters = QByteArrayLiteral("z");
inline const QByteArray NetworkStatus = QByteArrayLiteral("PC");
inline const QByteArray NetworkSettings = QByteArrayLiteral("PN");
} // namespace cmdtext

inline constexpr int MinRecordSize = 4;
inline constexpr int MaxRecordSize = 150;
bool isValidRecordSize(int size);
// "\" + the size as three digits + "1", sent unaddressed on every interface;
// the command is that text and CR.
QByteArray recordSizeText(int size);
QByteArray recordSizeCommand(int size);
// The size typed into the record size box: its leading number, 0 when there is none.
int recordSizeFromAnswer(const QString& typed);

// "AC000" + ID, or "AN000" + ID on RS485.
QByteArray addCardCommand(qint16 interface, const QString& id);
// "R" + ID.
QByteArray removeCardCommand(const QString& id);

// The network settings answer ("IP 10.0.0.7 GW 10.0.0.1 NS1 ... TIMEOUT 300")
// as one named field a line; an answer of another shape is returned as it is.
QString readableNetworkSettings(const QString& answer);

// A message to show, as the engines hand it to the operator.
struct Verdict
{
    QString text;
    Icon icon = Icon::None;
};

// The answer to adding a card: "A" added, "N" already there; anything else: nothing.
std::optional<Verdict> judgeAddCard(const QString& answer);
// The answer to removing a card: "D" deleted, "N" not found.
std::optional<Verdict> judgeRemoveCard(const QString& answer, qint16 interface);

// The outcome of reading the counters: a report, an error ("Invalid response!"
// through ShowError), or nothing at all (too short an answer).
struct TotalsReport
{
    enum class Kind { Nothing, Report, Invalid };
    Kind kind = Kind::Nothing;
    QString text;
};
inline const QString InvalidResponse = QStringLiteral("Invalid response!");

// The data-collector counters: slots, slots used, records uploaded.
TotalsReport traxTotals(const QString& counters);
// The stand-alone counters as received, in groups of five; on RS485 the
// framing characters are removed first.
TotalsReport accessTotals(const QString& counters, qint16 interface);

// An addressed data answer with its STX and ETX removed. Unless it is a bare
// ACK, its ACKs go as well and the reader expects an ACK for it (`confirm`).
struct AddressedAnswer
{
    QString text;
    bool confirm = false;
};
AddressedAnswer unframeAddressedAnswer(const QString& answer);

// The verdict of a settings command sent framed: "Command Acknowledged!" when the
// answer holds an ACK anywhere, "Command Not Acknowledged!" when it holds a NAK,
// otherwise the answer itself.
QString judgeOptionAnswer(const QString& answer);

} // namespace tikora
