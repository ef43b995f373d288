#pragma once

#include "link/TextSink.h"

#include <QTextStream>

namespace tikora {

// A text box of a window on the terminal: through the same stream as the
// operator's boxes, so the order on the terminal is the order of events.
class TerminalSink final : public TextSink
{
  public:
    explicit TerminalSink(QTextStream& out) : m_out(out) {}
    QString text() const override { return {}; }
    qsizetype length() const override { return 0; }
    void append(const QString& text) override
    {
        QString t = text;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        t.remove(QChar(0));
        m_out << t;
        m_out.flush();
        m_written = m_written || !t.isEmpty();
    }
    void removeFirst(qsizetype) override {}
    void clear() override {}
    bool written() const { return m_written; }

  private:
    QTextStream& m_out;
    bool m_written = false;
};

} // namespace tikora
