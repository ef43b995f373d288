#pragma once

#include "protocol/CleanResponse.h"

#include <QByteArray>
#include <optional>

namespace tikora {

// What one whole answer to a listing request ("l") is.
enum class ListAnswer {
    Record,    // a record of the reader's mode
    End,       // the end marker: the answer is END and nothing else
    Ack,       // a bare acknowledgement (a reader confirming "lr")
    Nak,       // the reader refused the request
    NotRecord, // anything else: noise, a cut or merged record, a wrong frame
};

// The text of a whole answer without its frame (STX ... ETX, nothing in front
// of the STX) and without its line end: readers end a line with CR, CR LF or
// nothing, and some put CR, LF or CR LF inside the frame before the ETX.
// Nothing when a frame was expected and the answer is not one clean frame.
std::optional<QByteArray> answerBody(const QByteArray& answer, bool framed);

// What is between the STX and the ETX of one clean frame, line end and all.
std::optional<QByteArray> frameBody(const QByteArray& answer);

// `text` without one line end (CR LF, CR or LF) at its end.
QByteArray withoutLineEnd(const QByteArray& text);

// Judges a whole answer to "l" of a stand-alone (kind 4) or data-collector
// (kind 6) reader. A record is the form of its mode: STA a code character and
// twelve digits, DC twelve digits, then card data of printable characters.
// Odd values in that form (a month 13) still make a record; the poll file
// keeps it and the conversion skips it.
ListAnswer judgeListAnswer(const QByteArray& answer, bool framed, AnswerKind kind);

// Whether `body` has the record form of `kind` (4 STA, 6 DC).
bool fitsRecordForm(const QByteArray& body, AnswerKind kind);

} // namespace tikora
