/*
 * Closes a window through its MDI frame when that frame holds exactly this window, otherwise
 * directly, and returns whether it closed.
 */
#include "core/CloseWindow.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace tikora {

bool CloseWindow(QWidget* window)
{
    if (!window)
        return false;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        frame && frame->widget() == window)
        return frame->close();
    return window->close();
}

} // namespace tikora
