#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace tikora {

// A square command button that shows a picture (":/icons/<picture>") and no
// caption. The caption is its tool tip and accessible name, and its access
// key (the letter after "&") still presses it. Without the picture the
// caption is shown instead.
QPushButton* PictureButton(QWidget* parent, const QString& name, const QString& picture,
                           const QString& caption);

} // namespace tikora
