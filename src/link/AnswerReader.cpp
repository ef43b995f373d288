/*
 * Collects bytes from a serial port or socket into an assembler and waits until the assembler
 * holds an answer of the asked shape, or a timing rule ends the wait. The two timing helpers turn
 * line speed or network attempt settings into three limits: the bound since the last byte, the
 * quiet gap and the cap on the whole wait. Each pass of receive pulls input, scans, checks the
 * link and the limits, then pumps events until bytes arrive, the link drops or the caller gives
 * up. Every pulled byte goes to the trace before the assembler.
 */
#include "link/AnswerReader.h"

#include "link/ByteTrace.h"

#include "core/Wait.h"

#include <QElapsedTimer>
#include <algorithm>

namespace tikora {

namespace {

// The quiet gap never drops below this, however fast the line.
constexpr int QuietFloorMs = 50;
constexpr int QuietCharacters = 20;

} // namespace

// Whole and Silent give "", so only real failures have something to show.
QString Answer::problem() const
{
    switch (status) {
    case Status::Whole:
    case Status::Silent:
        return {};
    case Status::Incomplete:
        return QStringLiteral("an incomplete answer");
    case Status::TooLong:
        return QStringLiteral("an answer too long to be one");
    case Status::LinkDown:
        return QStringLiteral("the connection was lost");
    }
    // Reached only for a value outside the enum.
    return {};
}

AnswerTiming serialAnswerTiming(int pollTimeOutMs, int attempts, int baud, int bitsPerChar)
{
    AnswerTiming t;
    t.boundMs = std::max(1, pollTimeOutMs) * std::max(1, attempts);
    const double charMs = 1000.0 * std::max(1, bitsPerChar) / std::max(1, baud);
    // At 9600 baud and 10 bits a character is about 1.04 ms; 20 of them round to 21 ms, so the
    // floor gives 50 ms. At 1200 baud it is 167 ms, capped by the bound.
    t.quietMs = std::min(t.boundMs, std::max(QuietFloorMs, int(charMs * QuietCharacters + 0.5)));
    // The cap adds the time to send two longest answers at line speed, so a slow but steady reader
    // is not cut off.
    t.capMs = t.boundMs + qint64(charMs * AnswerAssembler::MaxAnswer * 2);
    return t;
}

AnswerTiming netAnswerTiming(int attemptMs, int attempts, int quietMs)
{
    AnswerTiming t;
    t.boundMs = std::max(1, attemptMs) * std::max(1, attempts);
    // The quiet gap never exceeds the bound.
    t.quietMs = std::clamp(quietMs, 1, t.boundMs);
    // Widened before doubling so a large bound cannot overflow int.
    t.capMs = qint64(t.boundMs) * 2;
    return t;
}

AnswerReader::AnswerReader(QIODevice& device, std::function<bool()> up)
    : m_device(device), m_up(std::move(up))
{
}

void AnswerReader::pull()
{
    if (m_device.isOpen() && m_device.bytesAvailable() > 0)
        keep(m_device.readAll());
}

void AnswerReader::keep(const QByteArray& bytes)
{
    if (m_trace)
        m_trace->received(bytes);
    m_assembler.feed(bytes);
}

bool AnswerReader::hasInput()
{
    pull();
    return !m_assembler.isEmpty();
}

void AnswerReader::discard()
{
    pull();
    m_assembler.clear();
}

Answer AnswerReader::receive(const AnswerShape& shape, const AnswerTiming& timing,
                             const std::function<bool()>& giveUp)
{
    QElapsedTimer started;
    started.start();
    QElapsedTimer sinceByte; // since the last byte, or the start
    sinceByte.start();
    // The size is never -1, so the first pass restarts sinceByte after the first pull.
    qsizetype gathered = -1;
    for (;;) {
        pull();
        // Any change in the gathered size counts as a new byte and restarts the quiet and bound
        // clocks.
        if (m_assembler.size() != gathered) {
            gathered = m_assembler.size();
            sinceByte.restart();
        }
        switch (m_assembler.scan(shape)) {
        case AnswerAssembler::Scan::Whole:
            return {Answer::Status::Whole, m_assembler.take(shape)};
        case AnswerAssembler::Scan::TooLong: {
            // Keep a little to show; the rest of a flood is dropped.
            QByteArray shown = m_assembler.takeAll().left(AnswerAssembler::MaxAnswer);
            return {Answer::Status::TooLong, shown};
        }
        case AnswerAssembler::Scan::Empty:
        case AnswerAssembler::Scan::Partial:
            break;
        }
        const bool empty = m_assembler.isEmpty();
        // A lost link returns at once with whatever had come.
        if (!m_up())
            return {Answer::Status::LinkDown, m_assembler.takeAll()};
        if (!empty && shape.end == AnswerEnd::Quiet && sinceByte.elapsed() >= timing.quietMs)
            return {Answer::Status::Whole, m_assembler.takeAll()};
        // For an entry answer, after a quiet gap a second scan with true may still accept what
        // came as whole.
        if (!empty && shape.entryId > 0 && sinceByte.elapsed() >= timing.quietMs &&
            m_assembler.scan(shape, true) == AnswerAssembler::Scan::Whole)
            return {Answer::Status::Whole, m_assembler.take(shape, true)};
        // A line answer without its end is accepted after the quiet gap or the bound, as the shape
        // chooses, marked as ended by quiet.
        if (!empty && shape.end == AnswerEnd::Line &&
            ((shape.withoutEnd == WithoutEnd::AtQuiet && sinceByte.elapsed() >= timing.quietMs) ||
             (shape.withoutEnd == WithoutEnd::AtBound && sinceByte.elapsed() >= timing.boundMs)))
            return {Answer::Status::Whole, m_assembler.takeAll(), true};
        if (sinceByte.elapsed() >= timing.boundMs)
            return {empty ? Answer::Status::Silent : Answer::Status::Incomplete, m_assembler.takeAll()};
        if (started.elapsed() >= timing.capMs || (giveUp && giveUp()))
            return {empty ? Answer::Status::Silent : Answer::Status::Incomplete, m_assembler.takeAll()};

        // Sleeps only until the nearest limit: with a 600 ms bound and 200 ms since the last byte
        // the wait is 400 ms; a 50 ms quiet gap 30 ms in cuts it to 20 ms. It is at least 1 ms.
        qint64 waitMs = timing.boundMs - sinceByte.elapsed();
        if (!empty &&
            (shape.end == AnswerEnd::Quiet || shape.entryId > 0 || shape.withoutEnd == WithoutEnd::AtQuiet))
            waitMs = std::min<qint64>(waitMs, timing.quietMs - sinceByte.elapsed());
        waitMs = std::min<qint64>(waitMs, timing.capMs - started.elapsed());
        pumpUntil(
            [&] {
                // Wakes early on lost link, new input or a give-up request.
                return !m_up() || (m_device.isOpen() && m_device.bytesAvailable() > 0) ||
                       (giveUp && giveUp());
            },
            int(std::max<qint64>(1, waitMs)));
    }
}

} // namespace tikora
