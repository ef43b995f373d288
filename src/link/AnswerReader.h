#pragma once

#include "link/AnswerAssembler.h"

#include <QByteArray>
#include <QIODevice>
#include <functional>

namespace tikora {

class ByteTrace;

// How an exchange's wait for an answer ended.
struct Answer
{
    enum class Status {
        Whole,      // a whole answer of the shape asked for
        Silent,     // nothing came within the bound
        Incomplete, // bytes came, then the line went quiet before the answer's end
        TooLong,    // more than any answer holds without an end (a flood, noise)
        LinkDown,   // the port or connection closed during the wait
    };
    Status status = Status::Silent;
    QByteArray bytes; // the answer, or what had come of it
    // A whole answer that had no end of its own: the line went quiet after it.
    bool quietEnd = false;

    bool whole() const { return status == Status::Whole; }
    // Something to show of a failed wait ("" for silence).
    QString problem() const;
};

// The waits of one receive, from the line's speed and the settings.
struct AnswerTiming
{
    int boundMs = 600;    // longest wait for the next byte: the first, or one after the last
    int quietMs = 50;     // a quiet answer is complete after this long without a byte
    qint64 capMs = 10000; // longest wait for one answer in all (a reader that drips bytes)
};

// Serial line: the bound is 6 attempts of PollTimeOut counted from the last
// byte; the quiet gap 20 character times at the line's speed with a floor.
AnswerTiming serialAnswerTiming(int pollTimeOutMs, int attempts, int baud, int bitsPerChar);
// Network: the bound is the attempts of the network wait; the quiet gap is fixed.
AnswerTiming netAnswerTiming(int attemptMs, int attempts, int quietMs);

// Reads whole answers from a device (a serial port or a socket) through an
// AnswerAssembler; the one place where the program waits for reader answers.
// Waits process events (pumpUntil), so Stop and the windows stay live.
class AnswerReader final
{
  public:
    // `up` tells whether the link is still there (a socket's connected state).
    AnswerReader(QIODevice& device, std::function<bool()> up);

    // `giveUp` ends the wait early (the operator pressed Stop): what came is
    // returned as Silent or Incomplete.
    Answer receive(const AnswerShape& shape, const AnswerTiming& timing,
                   const std::function<bool()>& giveUp = {});
    // Bytes that came just before the link closed; the next receive gets them.
    void keep(const QByteArray& bytes);
    // Whether any input waits (gathered or in the device). What has come is
    // gathered first: the LF of a CR LF alone is not input.
    bool hasInput();
    // Drops what waits: a late answer to an earlier command must not be taken
    // for the answer to the next one.
    void discard();
    // Every byte that arrives is also written to `trace` (none: no trace).
    void setTrace(ByteTrace* trace) { m_trace = trace; }

  private:
    void pull();

    QIODevice& m_device;
    std::function<bool()> m_up;
    AnswerAssembler m_assembler;
    ByteTrace* m_trace = nullptr;
};

} // namespace tikora
