#pragma once

class QWidget;

namespace tikora {

// Closes a window the way its close box does. A window inside the main
// window's workspace sits in a frame (QMdiSubWindow): closing the frame asks
// the window (its closeEvent may refuse) and takes the frame away with it,
// where closing only the window would leave an empty frame behind. Returns
// whether the window closed.
bool CloseWindow(QWidget* window);

} // namespace tikora
