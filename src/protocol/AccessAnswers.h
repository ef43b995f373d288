#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tikora {

// The answers of the access-list transfers: adding cards and schedules,
// reading the list and one schedule back.

// Cleans a whole answer to an add-card or add-schedule command: takes off the
// framing that the line used (a frame's STX and ETX, a line's CR or CR LF),
// then removes each backspace with the character before it, and every LF and
// CR. An ACK or a schedule byte inside the text is data and stays.
QString CleanListAnswer(const QByteArray& answer, bool framed);

// One whole answer to "u".
struct ListEntry
{
    enum Kind { Entry, End, NotEntry };
    Kind kind = NotEntry;
    QString id;       // without the spaces it is right-aligned with
    int schedule = 0; // the value of the entry's final byte

    // The read-out line: ID, a comma and the schedule in three digits.
    QString line() const;
};

// An entry is the card ID right-aligned with spaces, then one byte whose
// value is the card's schedule, whatever that value is (0, 2, 3, 6, 10 and 13
// are schedules like any other). The entry is taken by position after the
// frame and the reader's line end `lineEnd` are off; only the ID is cleaned.
// END alone ends the list. An entry that does not end in `lineEnd` is none.
ListEntry readListEntry(const QByteArray& answer, bool framed, const QByteArray& lineEnd);

// The line end (nothing, CR, LF or CR LF; inside the frame on a framed line)
// that the reader put after END; nothing when the answer is not END. A reader
// ends its entries the way it ends END, and only END shows it: an entry's
// last byte may be a CR or an LF that is its schedule.
std::optional<QByteArray> listEndLineEnd(const QByteArray& answer, bool framed);

// The log texts of an add-card and an add-schedule answer, by its first character.
QString GetEmployeeDldResponse(const QString& answer);
QString GetScheduleDldResponse(const QString& answer);

// The seven day lines of an answer to "SR" (its body): "Monday    08:00--17:00"
// for Monday to Sunday. Empty when the body holds 55 characters or fewer.
QStringList scheduleDayLines(const QByteArray& body);

} // namespace tikora
