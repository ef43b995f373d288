#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tikora {

// What the caller of CleanResponse expects the answer to be; it selects the
// reshaping of its own. Other numbers are allowed and leave the text as it is.
enum class AnswerKind : int {
    STA = 4,      // stand-alone record: rearranged into data,date,time
    SA = 5,       // SA record: line end only
    DC = 6,       // data-collector record: rearranged into data,date,time
    J = 7,        // J card read: stamped with the computer's date and time
    Raw = 9,      // Send Command window: unchanged
    SetTime = 10, // answer to setting the reader's clock: a verdict
    GetTime = 11, // the reader's clock: date, time and weekday
};

// The texts that stand for an acknowledgement throughout the program.
inline const QString CommandAcknowledged = QStringLiteral("Command Acknowledged!");
inline const QString CommandNotAcknowledged = QStringLiteral("Command Not Acknowledged!");
// The code under which a failed cleaning step is reported.
inline const QString CleanErrorCode = QStringLiteral("E305-");

// What the cleaning reads from the shared records.
struct CleanSettings
{
    qint16 interface = RS232;
    qint16 dateFormat = 0; // 0 American (month first), anything else European
    QDateTime now;         // the computer's clock when the answer arrived (J stamps)
};

struct CleanResult
{
    QString text;
    // Steps that failed, each to be reported as ShowError("E305-", text); the
    // cleaning goes on after each.
    QStringList errors;
    // A record of kind 4 or 6 that did not have the record layout (too short,
    // not digits): it is kept as received.
    bool malformedRecord = false;
};

// Cleans one answer of a reader before it is shown, logged or stored: removes
// backspaces, LFs and the RS485 framing, judges acknowledgements and reshapes
// the text by `kind`. Pure: the caller reports the errors and writes the log.
CleanResult CleanResponse(const QString& answer, AnswerKind kind, const CleanSettings& settings);

// Whether a cleaned answer is the end marker of a listing: END and nothing
// else but its line end. Card data may hold the letters (SENDAI7, LEGEND9).
bool isEndMarker(const QString& text);

// `text` without any occurrence of `ch`.
QString RemoveChars(QChar ch, const QString& text);
QString RemoveChars(const QString& ch, const QString& text);

// A stand-alone (kind 4) or data-collector (kind 6) record as its poll line
// "data,date,time", the date in the order `dateFormat` asks for. The record's
// own line end is not part of the data. Nothing when the record does not have
// the layout of its mode.
std::optional<QString> rearrangeRecord(const QString& record, AnswerKind kind, qint16 dateFormat);

} // namespace tikora
