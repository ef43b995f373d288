/*
 * Centres a window either inside the main window's workspace or on its screen. Example for a child
 * window: area width 800, frame width 300 gives left 250; a frame wider than its area is put at 0,
 * whereas the screen case is not clamped.
 */
#include "core/CenterForm.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

namespace tikora {

void CenterForm(QWidget* window)
{
    if (!window)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()); sub && sub->mdiArea()) {
        const QSize area = sub->mdiArea()->viewport()->size();
        sub->move(qMax(0, (area.width() - sub->width()) / 2), qMax(0, (area.height() - sub->height()) / 2));
        return;
    }
    // A window not yet on a screen falls back to the primary screen; with none at all it stays
    // put.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
}

} // namespace tikora
