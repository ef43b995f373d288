#include "link/AnswerAssembler.h"

#include "core/ControlChars.h"

namespace tikora {

namespace {

bool isBare(char c)
{
    return c == ctl::ACK || c == ctl::NAK || c == ctl::NUL;
}

} // namespace

void AnswerAssembler::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    dropLeadingLf();
}

void AnswerAssembler::dropLeadingLf()
{
    qsizetype n = 0;
    while (n < m_buffer.size() && m_buffer.at(n) == ctl::LF)
        ++n;
    if (n > 0)
        m_buffer.remove(0, n);
}

bool AnswerAssembler::isEmpty() const
{
    return m_buffer.isEmpty();
}

qsizetype AnswerAssembler::entryLength(const AnswerShape& shape, qsizetype from, qsizetype end,
                                       bool quiet) const
{
    const auto printable = [](char c) { return quint8(c) >= 0x20 && quint8(c) < 0x7f; };
    // Too few ID characters before it for the end byte to be the schedule,
    // or a byte before it that is no ID character (so it is the schedule).
    if (end - from < shape.entryId || !printable(m_buffer.at(end - 1)))
        return end + 1;
    if (end + 1 >= m_buffer.size())
        return quiet ? end + 1 : 0;
    const char next = m_buffer.at(end + 1);
    if (next == m_buffer.at(end))
        return end + 2;
    if (shape.end == AnswerEnd::Framed && (next == ctl::CR || next == ctl::LF)) {
        // A line end inside the frame: the ETX was the schedule when the
        // frame's own ETX follows the line end.
        qsizetype at = end + 1;
        if (next == ctl::CR && at + 1 < m_buffer.size() && m_buffer.at(at + 1) == ctl::LF)
            ++at;
        if (at + 1 < m_buffer.size())
            return m_buffer.at(at + 1) == ctl::ETX ? at + 2 : end + 1;
        return quiet ? end + 1 : 0;
    }
    return end + 1;
}

qsizetype AnswerAssembler::wholeLength(const AnswerShape& shape, bool quiet) const
{
    if (m_buffer.isEmpty())
        return 0;
    // Decided by the first byte alone, before anything that looks further:
    // the answer must not depend on how much of the stream has come.
    const char first = m_buffer.at(0);
    if (isBare(first) && shape.end != AnswerEnd::Quiet)
        return 1;
    if (!shape.until.isEmpty()) {
        const qsizetype at = m_buffer.indexOf(shape.until);
        const qsizetype cr = m_buffer.indexOf(ctl::CR);
        if (at >= 0 && (cr < 0 || at < cr))
            return at + shape.until.size();
    }
    switch (shape.end) {
    case AnswerEnd::Framed: {
        // Bytes in front of the STX (line noise) stay part of the answer, so
        // that the caller sees it was not a clean frame.
        const qsizetype stx = m_buffer.indexOf(ctl::STX);
        if (stx < 0)
            return 0;
        const qsizetype from = stx + 1 + shape.minBody;
        if (from >= m_buffer.size())
            return 0;
        const qsizetype etx = m_buffer.indexOf(ctl::ETX, from);
        if (etx < 0)
            return 0;
        return shape.entryId > 0 ? entryLength(shape, stx + 1, etx, quiet) : etx + 1;
    }
    case AnswerEnd::Line: {
        // The LF of a CR LF may come in the next read; it is dropped either
        // way, so an answer is the same however the stream was cut.
        const qsizetype cr = m_buffer.indexOf(ctl::CR);
        if (cr < 0)
            return 0;
        return shape.entryId > 0 ? entryLength(shape, 0, cr, quiet) : cr + 1;
    }
    case AnswerEnd::Quiet:
        return 0;
    }
    return 0;
}

AnswerAssembler::Scan AnswerAssembler::scan(const AnswerShape& shape, bool quiet) const
{
    if (m_buffer.isEmpty())
        return Scan::Empty;
    const qsizetype whole = wholeLength(shape, quiet);
    if (whole > 0)
        return whole > MaxAnswer ? Scan::TooLong : Scan::Whole;
    return m_buffer.size() > MaxAnswer ? Scan::TooLong : Scan::Partial;
}

QByteArray AnswerAssembler::take(const AnswerShape& shape, bool quiet)
{
    const qsizetype whole = wholeLength(shape, quiet);
    if (whole == 0)
        return {};
    QByteArray answer = m_buffer.left(whole);
    m_buffer.remove(0, whole);
    dropLeadingLf();
    return answer;
}

QByteArray AnswerAssembler::takeAll()
{
    QByteArray all;
    all.swap(m_buffer);
    return all;
}

} // namespace tikora
