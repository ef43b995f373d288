#pragma once

#include <QByteArray>

namespace tikora {

// How the answer a command expects ends. Readers answer slowly and in pieces
// (300-2400 baud, TCP segments), so a caller names the end it waits for and
// gets the whole answer, never whatever had arrived first.
enum class AnswerEnd {
    Framed, // an addressed answer: everything up to the ETX that closes the STX frame
    Line,   // a record or text ended by CR (an LF after it is dropped)
    Quiet,  // an answer without an end of its own: complete when the line goes quiet
};

// Line: what an answer is that has bytes but no CR when the line goes quiet.
// Some readers send no line end; others pause inside an answer. Until a
// reader has shown which it is, only a quiet as long as the whole wait
// (which would otherwise make the answer incomplete) ends an answer.
enum class WithoutEnd {
    Incomplete, // the reader ends its answers: one without its end was cut
    AtBound,    // whole once nothing more came within the bound
    AtQuiet,    // the reader sends no line end: whole after the quiet gap
};

struct AnswerShape
{
    AnswerEnd end = AnswerEnd::Line;
    // Framed: body bytes (between STX and ETX) that must have come before an
    // ETX can close the frame. Fixed-size records whose last byte is a value
    // (a schedule number may be 3) must not end early on it.
    int minBody = 0;
    // Also whole as soon as the text holds this (a prompt without a line end).
    QByteArray until;
    // An access-list entry (Framed or Line): at least this many ID characters,
    // then one byte whose value is the card's schedule and may be the end byte
    // itself (ETX 3, CR 13). Where a printable character comes before the end
    // byte, the byte after it tells whether that end byte was the schedule; when
    // nothing follows, the entry is whole once the line goes quiet.
    int entryId = 0;
    // Line: an answer without its CR (Answer::quietEnd tells it ended so).
    WithoutEnd withoutEnd = WithoutEnd::Incomplete;

    static AnswerShape framed(int minBody = 0) { return {AnswerEnd::Framed, minBody, {}}; }
    static AnswerShape entry(AnswerEnd end, int minId, WithoutEnd without = WithoutEnd::Incomplete)
    {
        return {end, 0, {}, minId, without};
    }
    static AnswerShape line() { return {AnswerEnd::Line, 0, {}}; }
    // A listing answer on an unaddressed line: CR, CR LF or nothing ends it.
    static AnswerShape record(WithoutEnd without) { return {AnswerEnd::Line, 0, {}, 0, without}; }
    static AnswerShape quiet() { return {AnswerEnd::Quiet, 0, {}}; }
    static AnswerShape lineUntil(const QByteArray& text) { return {AnswerEnd::Line, 0, text}; }
};

// Gathers the bytes of a link and cuts whole answers out of them, one at a
// time: several answers that arrive together are taken one by one, an answer
// cut across reads waits for its end. Pure: the links feed it and decide how
// long to wait.
//
// A bare ACK, NAK or NUL at the start is a whole answer on its own (readers
// answer settings and refusals that way). LFs at the start are the tail of a
// CR LF whose CR ended the previous answer and are dropped.
class AnswerAssembler final
{
  public:
    // No answer of a reader is longer; more without an end is a flood or noise.
    static constexpr qsizetype MaxAnswer = 1024;

    enum class Scan { Empty, Partial, Whole, TooLong };

    void feed(const QByteArray& bytes);
    // `quiet`: the line has gone quiet, so an entry that waits only for the
    // byte after its end is whole.
    Scan scan(const AnswerShape& shape, bool quiet = false) const;
    // The whole answer at the front (scan() said Whole); "" otherwise.
    QByteArray take(const AnswerShape& shape, bool quiet = false);
    // Everything gathered (an answer that ended by silence, or the rest of a broken one).
    QByteArray takeAll();
    void clear() { m_buffer.clear(); }
    bool isEmpty() const;
    qsizetype size() const { return m_buffer.size(); }

  private:
    // Length of the whole answer at the front, 0 when it is not complete.
    qsizetype wholeLength(const AnswerShape& shape, bool quiet) const;
    // The same for an access-list entry whose body starts at `from` and
    // whose first possible end byte is at `end`.
    qsizetype entryLength(const AnswerShape& shape, qsizetype from, qsizetype end, bool quiet) const;
    void dropLeadingLf();

    QByteArray m_buffer;
};

} // namespace tikora
