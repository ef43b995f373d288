#pragma once

#include "readers/Detection.h"
#include "readersim/Simulator.h"

#include <QStringList>

namespace tikora::test {

// A pseudo-terminal carries the baud rate and the odd-parity flag but
// neither the data bits nor even parity, so a simulated reader set to no
// parity answers a probe sent with even parity at its rate. On a real
// line a probe framed with other data bits or parity arrives garbled and
// stays unanswered. The gate plays that part of the line: it follows the
// order in which the detection must send its probes and, before each one,
// makes the reader deaf unless that probe goes out with the reader's own
// data bits and parity. A detection that sent its probes in another order
// would meet a reader deaf at the wrong moments.
class FramingGate final
{
  public:
    FramingGate(readersim::Simulator& sim, const QString& reader, const DetectRequest& request)
        : m_sim(sim), m_reader(reader)
    {
        const QStringList candidates = DetectCandidates(request.list);
        for (int i = int(candidates.size()) - 1; i >= 0; --i) {
            if (!request.addressed) {
                m_plan << candidates.at(i);
                continue;
            }
            for (int a = request.rangeFrom; a <= request.rangeTo; ++a)
                m_plan << candidates.at(i);
        }
        const readersim::ReaderState state = sim.readerState(reader);
        m_ownTail = QStringLiteral("%1,%2,1")
                        .arg(readersim::parityLetter(state.line.parity))
                        .arg(state.line.dataBits);
        apply();
    }
    ~FramingGate()
    {
        m_sim.modifyReader(m_reader, [](readersim::ReaderState& s) { s.faults.silent = false; });
    }

    // The detection's probe hook.
    std::function<void(const QString&, int)> hook()
    {
        return [this](const QString&, int) {
            ++m_next;
            apply();
        };
    }

  private:
    void apply()
    {
        const QString settings = m_plan.value(m_next);
        const bool deaf =
            !settings.isEmpty() && settings.mid(settings.indexOf(QLatin1Char(',')) + 1) != m_ownTail;
        m_sim.modifyReader(m_reader, [deaf](readersim::ReaderState& s) { s.faults.silent = deaf; });
    }

    readersim::Simulator& m_sim;
    QString m_reader;
    QStringList m_plan;
    QString m_ownTail;
    int m_next = 0;
};

} // namespace tikora::test
