/*
 * Each request from the program goes into the transcript and to onShow, then takes the front
 * queued answer when it has the matching kind; otherwise a default reply is given and the queued
 * answer waits for a later request. The selection and logon windows only count calls and run their
 * hooks.
 */
#include "ScriptedOperator.h"

#include <QTest>

namespace tikora::test {

Button ScriptedOperator::show(const Message& message)
{
    Shown shown;
    shown.kind = Shown::Box;
    shown.message = message;
    transcript.append(shown);
    if (onShow)
        onShow(shown);
    // A queued answer of another kind is not consumed: with a text answer queued ahead of a
    // button, a box falls back to its default and the text answer stays for the next prompt.
    if (!m_answers.empty() && std::holds_alternative<Button>(m_answers.front())) {
        const Button button = std::get<Button>(m_answers.front());
        m_answers.pop_front();
        return button;
    }
    // With Yes and No buttons and nothing queued, No is taken; a box with none of these four
    // buttons gets None.
    for (Button fallback : {Button::Ok, Button::Cancel, Button::No, Button::Ignore}) {
        if (message.buttons.testFlag(fallback))
            return fallback;
    }
    return Button::None;
}

std::optional<QString> ScriptedOperator::askText(const TextRequest& request)
{
    Shown shown;
    shown.kind = Shown::Text;
    shown.text = request;
    transcript.append(shown);
    if (onShow)
        onShow(shown);
    // cancelText queues an empty optional, which comes back here as a cancelled input box.
    if (!m_answers.empty() && std::holds_alternative<std::optional<QString>>(m_answers.front())) {
        auto text = std::get<std::optional<QString>>(m_answers.front());
        m_answers.pop_front();
        return text;
    }
    return std::nullopt;
}

QString ScriptedOperator::chooseFile(const FileRequest& request)
{
    Shown shown;
    shown.kind = Shown::File;
    shown.file = request;
    transcript.append(shown);
    if (onShow)
        onShow(shown);
    if (!m_answers.empty() && std::holds_alternative<FileAnswer>(m_answers.front())) {
        const QString path = std::get<FileAnswer>(m_answers.front()).path;
        m_answers.pop_front();
        return path;
    }
    return {};
}

void ScriptedOperator::selectReader()
{
    ++readerSelections;
    if (onSelectReader)
        onSelectReader();
}

void ScriptedOperator::selectNetReader()
{
    ++netReaderSelections;
    if (onSelectNetReader)
        onSelectNetReader();
}

bool ScriptedOperator::logonCompanion()
{
    ++logons;
    // Without onLogon the logon counts as refused.
    return onLogon && onLogon();
}

QStringList ScriptedOperator::texts() const
{
    QStringList result;
    for (const Shown& shown : transcript) {
        if (shown.kind == Shown::Box)
            result << shown.message.text;
        else if (shown.kind == Shown::Text)
            result << shown.text.prompt;
        else
            result << shown.file.title;
    }
    return result;
}

Message ScriptedOperator::last() const
{
    for (auto it = transcript.crbegin(); it != transcript.crend(); ++it) {
        if (it->kind == Shown::Box)
            return it->message;
    }
    // qFail records the failure; the caller still gets an empty Message.
    QTest::qFail("no message box was shown", __FILE__, __LINE__);
    return {};
}

} // namespace tikora::test
