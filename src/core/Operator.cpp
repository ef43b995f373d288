/*
 * Builds Message boxes for Operator's convenience calls and hands each one to the virtual show, so
 * a front end only has to implement show. inform offers Ok alone, ask passes the caller's buttons
 * and default, and showError beeps before a critical Ok box.
 */
#include "core/Operator.h"

namespace tikora {

void Operator::inform(const QString& text, Icon icon, const QString& title)
{
    show({title, text, icon, Button::Ok});
}

Button Operator::ask(const QString& text, Buttons buttons, Icon icon, const QString& title,
                     Button defaultButton)
{
    return show({title, text, icon, buttons, defaultButton});
}

void Operator::showError(const QString& code, const QString& message, int number)
{
    beep();
    show({errorTitle(code, number), message, Icon::Critical, Button::Ok});
}

void Operator::showProblem(const Problem& problem, const QString& code)
{
    showError(code, problem.text, problem.number);
}

QString Operator::errorTitle(const QString& code, int number)
{
    // Code and number are joined without a separator: code "DB" with number 3024 gives "Varkel
    // Error#: DB3024", and an empty code with number 0 gives "Varkel Error#: 0".
    return QStringLiteral("Varkel Error#: ") + code + QString::number(number);
}

} // namespace tikora
