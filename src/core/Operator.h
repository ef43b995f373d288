#pragma once

#include "core/Problem.h"

#include <QFlags>
#include <QString>
#include <optional>

namespace tikora {

enum class Icon { None, Information, Warning, Critical, Question };

enum class Button {
    None = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// A message box: text, title (empty: the application title), icon and buttons.
struct Message
{
    QString title;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Button::Ok;
    // The button Enter presses; None: the first of `buttons`. A question
    // that erases or contradicts sets the safe answer here.
    Button defaultButton = Button::None;
};

// An input box.
struct TextRequest
{
    QString prompt;
    QString title;
    QString initial;
};

// A file dialog. The filter uses Qt's syntax: "Log Files (*.log);;All Files (*)".
struct FileRequest
{
    enum class Kind { Open, Save, Folder }; // Folder: an existing folder, no filter
    Kind kind = Kind::Open;
    QString title;
    QString folder;
    QString filter;
};

// The person at the screen. Every message box, question, input box and file
// dialog of an engine goes through here, so that the same engine runs under
// the windows, on a terminal and in tests.
class Operator
{
  public:
    virtual ~Operator() = default;

    // Shows the box and returns the button chosen.
    virtual Button show(const Message& message) = 0;
    // Returns the text typed, or nothing when the operator cancelled.
    virtual std::optional<QString> askText(const TextRequest& request) = 0;
    // Returns the path chosen, or "" when the operator cancelled.
    virtual QString chooseFile(const FileRequest& request) = 0;
    virtual void beep() {}
    // The hourglass pointer.
    virtual void setBusy(bool busy) { Q_UNUSED(busy) }
    // The reader selection window (RS485), modal: the operator may choose the
    // current reader there. Without windows nothing is offered.
    virtual void selectReader() {}
    // The network reader selection window, modal.
    virtual void selectNetReader() {}
    // The logon window for the companion database, modal, after it refused
    // the password; returns CompanionOpen afterwards. Without windows no
    // password is asked for.
    virtual bool logonCompanion() { return false; }
    // A passing notice that needs no answer (a status line, a line on the
    // terminal), such as what a long wait waits for.
    virtual void notify(const QString& text) { Q_UNUSED(text) }

    void inform(const QString& text, Icon icon = Icon::None, const QString& title = {});
    Button ask(const QString& text, Buttons buttons, Icon icon, const QString& title = {},
               Button defaultButton = Button::None);
    // The one way unexpected errors are reported: a beep and a critical box
    // titled "Varkel Error#: " + code + number.
    void showError(const QString& code, const QString& message, int number = 0);
    static QString errorTitle(const QString& code, int number);
    // A problem an engine handed back, as showError shows it.
    void showProblem(const Problem& problem, const QString& code = {});
};

} // namespace tikora
