// The whole-answer assembler fed a random byte stream in random pieces.
// Property: the same stream cut differently gives the same answers, every
// byte of it ends up in an answer or in what is left (only the LF of a CR LF
// is dropped), and every answer has the end its shape asks for.
#include "FuzzSupport.h"
#include "core/ControlChars.h"
#include "link/AnswerAssembler.h"

#include <QList>
#include <random>

using namespace tikora;
using tikora::fuzz::visible;

namespace {

// The shapes the program asks for.
AnswerShape shapeOf(uint8_t code)
{
    switch (code % 6) {
    case 0:
        return AnswerShape::line();
    case 1:
        return AnswerShape::framed();
    case 2:
        return AnswerShape::framed(1 + code / 6 % 16); // fixed-size records
    case 3:
        return AnswerShape::quiet();
    case 4:
        return AnswerShape::lineUntil("password:");
    default:
        return AnswerShape::lineUntil("login:");
    }
}

struct Outcome
{
    QList<QByteArray> answers;
    bool tooLong = false;
    QByteArray rest; // what was left after the last whole answer
};

class Run
{
  public:
    explicit Run(const QList<AnswerShape>& plan) : m_plan(plan) {}

    void feed(const QByteArray& piece)
    {
        if (m_out.tooLong)
            return; // the caller gives up on a flood
        m_assembler.feed(piece);
        drain();
    }

    Outcome finish()
    {
        if (!m_out.tooLong)
            m_out.rest = m_assembler.takeAll();
        return m_out;
    }

  private:
    void drain()
    {
        for (;;) {
            const AnswerShape& shape = m_plan.at(m_out.answers.size() % m_plan.size());
            switch (m_assembler.scan(shape)) {
            case AnswerAssembler::Scan::Whole: {
                const QByteArray answer = m_assembler.take(shape);
                FUZZ_CHECK(!answer.isEmpty(), "scan said Whole but take gave nothing");
                checkEnd(shape, answer);
                m_out.answers << answer;
                continue;
            }
            case AnswerAssembler::Scan::TooLong:
                m_out.tooLong = true;
                return;
            case AnswerAssembler::Scan::Empty:
                FUZZ_CHECK(m_assembler.isEmpty(), "scan said Empty over gathered bytes");
                return;
            case AnswerAssembler::Scan::Partial:
                FUZZ_CHECK(m_assembler.take(shape).isEmpty(), "take cut a partial answer");
                return;
            }
        }
    }

    static void checkEnd(const AnswerShape& shape, const QByteArray& answer)
    {
        FUZZ_CHECK(answer.size() <= AnswerAssembler::MaxAnswer, "an answer longer than any reader sends",
                   visible(answer));
        if (answer.size() == 1 &&
            (answer.at(0) == ctl::ACK || answer.at(0) == ctl::NAK || answer.at(0) == ctl::NUL))
            return;
        if (!shape.until.isEmpty() && answer.endsWith(shape.until))
            return;
        switch (shape.end) {
        case AnswerEnd::Line:
            FUZZ_CHECK(answer.endsWith(ctl::CR) && answer.count(ctl::CR) == 1,
                       "a line answer without its one CR", visible(answer));
            break;
        case AnswerEnd::Framed:
            FUZZ_CHECK(answer.endsWith(ctl::ETX) && answer.contains(ctl::STX),
                       "a framed answer without STX ... ETX", visible(answer));
            FUZZ_CHECK(answer.indexOf(ctl::STX) + 1 + shape.minBody < answer.size(),
                       "a frame closed before its body", visible(answer));
            break;
        case AnswerEnd::Quiet:
            tikora::fuzz::fail("a quiet answer ended by itself", visible(answer));
        }
    }

    QList<AnswerShape> m_plan;
    AnswerAssembler m_assembler;
    Outcome m_out;
};

// Whether `kept` is `stream` with nothing but some LFs left out.
bool onlyLfsDropped(const QByteArray& stream, const QByteArray& kept, bool keptIsPrefix)
{
    qsizetype k = 0;
    for (qsizetype s = 0; s < stream.size(); ++s) {
        if (k < kept.size() && stream.at(s) == kept.at(k))
            ++k;
        else if (stream.at(s) != ctl::LF)
            return keptIsPrefix && k == kept.size();
    }
    return k == kept.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    QList<AnswerShape> plan;
    for (int i = 0, n = 1 + in.byte() % 4; i < n; ++i)
        plan << shapeOf(in.byte());
    const uint8_t cutting = in.byte();
    std::minstd_rand cuts(in.word() + 1);
    const QByteArray stream = in.rest();

    Run whole(plan);
    whole.feed(stream);
    const Outcome a = whole.finish();

    Run pieces(plan);
    const int longest = 1 + cutting % 64; // 1: byte by byte, as a slow line delivers them
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + qsizetype(cuts() % longest));
        pieces.feed(stream.mid(at, n));
        at += n;
    }
    const Outcome b = pieces.finish();

    FUZZ_CHECK(a.tooLong == b.tooLong, "a flood seen in one cut only", visible(stream));
    FUZZ_CHECK(a.answers == b.answers, "the same stream cut differently gave other answers", visible(stream));
    FUZZ_CHECK(a.rest == b.rest, "the same stream cut differently left another rest", visible(stream));
    FUZZ_CHECK(onlyLfsDropped(stream, a.answers.join() + a.rest, a.tooLong),
               "bytes lost or invented beyond the LF of a CR LF", visible(stream));
    return 0;
}
