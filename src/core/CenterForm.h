#pragma once

class QWidget;

namespace tikora {

// Centres a window: a child window of the main window inside the main
// window's area, any other window on its screen. Left edge (width of the
// area − width of the window) / 2, top edge likewise.
void CenterForm(QWidget* window);

} // namespace tikora
