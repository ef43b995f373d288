/*
 * Answers the program's operator calls on the terminal. Boxes print to m_boxOut and are answered
 * from the --yes setting, input boxes and file dialogs take queued answers in order, and notices
 * go to standard error. Each call bumps the counters that callers read.
 */
#include "cli/TerminalOperator.h"

namespace tikora {

TerminalOperator::TerminalOperator(QTextStream& out, QTextStream& err, bool yes)
    : m_out(out), m_err(err), m_yes(yes)
{
}

QString TerminalOperator::terminalText(const QString& text)
{
    QString t = text;
    // CR LF is replaced before lone CR so it yields one newline, not two: "a\r\nb\rc" becomes
    // "a\nb\nc\n".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!t.endsWith(QLatin1Char('\n')))
        t += QLatin1Char('\n');
    return t;
}

Button TerminalOperator::show(const Message& message)
{
    ++m_boxes;
    if (message.title.startsWith(QLatin1String("Varkel Error#")))
        ++m_errors;
    QTextStream& out = *m_boxOut;
    if (!message.title.isEmpty())
        out << message.title << '\n';
    out << terminalText(message.text);
    out.flush();

    const Buttons b = message.buttons;
    if (m_yes) {
        for (Button yes : {Button::Ok, Button::Yes}) {
            if (b.testFlag(yes))
                return yes;
        }
    }
    // Declining never destroys anything: Cancel before No (No may mean
    // "replace the file"), Ignore before Retry (no endless retries).
    for (Button no : {Button::Cancel, Button::No, Button::Ignore, Button::Abort, Button::Ok, Button::Yes}) {
        if (b.testFlag(no))
            return no;
    }
    return Button::Ok;
}

std::optional<QString> TerminalOperator::askText(const TextRequest& request)
{
    Q_UNUSED(request)
    if (m_texts.empty())
        return std::nullopt;
    QString text = m_texts.front();
    m_texts.pop_front();
    return text;
}

QString TerminalOperator::chooseFile(const FileRequest& request)
{
    Q_UNUSED(request)
    if (m_files.empty())
        return {};
    QString path = m_files.front();
    m_files.pop_front();
    return path;
}

void TerminalOperator::selectReader()
{
    ++m_notices;
    m_err << "No reader is chosen on the RS485 line: give one with --address N.\n";
    m_err.flush();
}

void TerminalOperator::selectNetReader()
{
    ++m_notices;
    m_err << "Not connected to a network reader: choose one with settings set Reader DefaultIAddr ADDRESS.\n";
    m_err.flush();
}

void TerminalOperator::notify(const QString& text)
{
    ++m_notices;
    m_err << terminalText(text);
    m_err.flush();
}

} // namespace tikora
