/*
 * Puts either a QPlainTextEdit or a QTextEdit behind one text sink that can append, read, measure,
 * trim from the front and clear. Each constructor sets just one pointer, so documentOf tries the
 * plain box first and yields null when neither box was given; every method then acts as on an
 * empty sink.
 */
#include "link/TextEditSink.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace tikora {

namespace {

QTextDocument* documentOf(QPlainTextEdit* plain, QTextEdit* rich)
{
    if (plain)
        return plain->document();
    return rich ? rich->document() : nullptr;
}

} // namespace

TextEditSink::TextEditSink(QPlainTextEdit* box) : m_plain(box) {}

TextEditSink::TextEditSink(QTextEdit* box) : m_rich(box) {}

QString TextEditSink::text() const
{
    if (m_plain)
        return m_plain->toPlainText();
    return m_rich ? m_rich->toPlainText() : QString();
}

qsizetype TextEditSink::length() const
{
    // The document counts one paragraph separator after its last block.
    const QTextDocument* doc = documentOf(m_plain, m_rich);
    // An empty box has a characterCount of 1, so its length is 0.
    return doc ? doc->characterCount() - 1 : 0;
}

void TextEditSink::append(const QString& text)
{
    QTextDocument* doc = documentOf(m_plain, m_rich);
    if (!doc)
        return;
    QString normalized = text;
    // CRLF becomes one LF before lone CRs are converted; in the other order, each CRLF would
    // become two line breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(normalized);
    // The caret follows the newest text, so the box scrolls to it.
    if (m_plain) {
        m_plain->setTextCursor(cursor);
        m_plain->ensureCursorVisible();
    } else {
        m_rich->setTextCursor(cursor);
        m_rich->ensureCursorVisible();
    }
}

void TextEditSink::removeFirst(qsizetype count)
{
    QTextDocument* doc = documentOf(m_plain, m_rich);
    if (!doc || count <= 0)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    // Clamped to the text length, so a count beyond it removes everything: a count of 50 on 12
    // characters removes 12.
    cursor.setPosition(int(std::min<qsizetype>(count, length())), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TextEditSink::clear()
{
    if (m_plain)
        m_plain->clear();
    else if (m_rich)
        m_rich->clear();
}

} // namespace tikora
