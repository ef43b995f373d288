#pragma once

#include "core/Operator.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <variant>

namespace tikora::test {

// The operator of the tests: answers from a queue and keeps a transcript of
// every box shown, so tests assert on the texts, icons, buttons and titles.
class ScriptedOperator final : public Operator
{
  public:
    struct Shown
    {
        enum Kind { Box, Text, File };
        Kind kind = Box;
        Message message;  // Box
        TextRequest text; // Text
        FileRequest file; // File
    };

    // Answers, used in order; without one a box takes its first button of
    // Ok, Cancel, No, Ignore, an input box is cancelled and a file dialog too.
    void answer(Button button) { m_answers.emplace_back(button); }
    void answerText(const QString& text) { m_answers.emplace_back(std::optional<QString>(text)); }
    void cancelText() { m_answers.emplace_back(std::optional<QString>()); }
    void answerFile(const QString& path) { m_answers.emplace_back(FileAnswer{path}); }
    // Called whenever something is shown, before it is answered.
    std::function<void(const Shown&)> onShow;

    Button show(const Message& message) override;
    std::optional<QString> askText(const TextRequest& request) override;
    QString chooseFile(const FileRequest& request) override;
    void beep() override { ++beeps; }
    void setBusy(bool busy) override { busyNow = busy; }
    // The selection windows: counted, and run these when set.
    void selectReader() override;
    void selectNetReader() override;
    // Notices: kept in order, apart from the boxes.
    void notify(const QString& text) override { notices.append(text); }
    QStringList notices;
    // The companion logon window: counted; runs onLogon when set (its result
    // is the answer), otherwise nothing is opened.
    bool logonCompanion() override;
    std::function<bool()> onLogon;
    int logons = 0;
    std::function<void()> onSelectReader;
    std::function<void()> onSelectNetReader;
    int readerSelections = 0;
    int netReaderSelections = 0;

    QList<Shown> transcript;
    int beeps = 0;
    bool busyNow = false;

    // The texts of every box shown, in order.
    QStringList texts() const;
    // The last box shown; fails the test when there is none.
    Message last() const;
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear() { transcript.clear(); }

  private:
    struct FileAnswer
    {
        QString path;
    };
    std::deque<std::variant<Button, std::optional<QString>, FileAnswer>> m_answers;
};

} // namespace tikora::test
