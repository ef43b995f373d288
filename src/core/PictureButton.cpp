/*
 * Builds a command button that shows a resource icon instead of its caption. The caption stays
 * reachable as the tool tip, the accessible name and a mnemonic shortcut. The parent widget owns
 * the returned button, and the caller places it.
 */
#include "core/PictureButton.h"

#include <QIcon>
#include <QKeySequence>
#include <QPushButton>
#include <QRegularExpression>

namespace tikora {

QPushButton* PictureButton(QWidget* parent, const QString& name, const QString& picture,
                           const QString& caption)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Not auto-default, so having focus does not make it the button Enter presses in a dialog.
    button->setAutoDefault(false);
    QString plain = caption;
    // Removes each single & that marks an access key but keeps one of a doubled pair: "&Print"
    // becomes "Print" and "A && B" becomes "A & B".
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    button->setToolTip(plain);
    button->setAccessibleName(plain);
    const QIcon icon(QStringLiteral(":/icons/") + picture);
    // A null icon falls back to the text caption at the style's normal size, without the square
    // size or the explicit shortcut.
    if (icon.isNull()) {
        button->setText(caption);
        return button;
    }
    button->setIcon(icon);
    // The icon side is one and a half text lines: a font height of 14 pixels gives 21 pixels.
    const int side = button->fontMetrics().height() * 3 / 2;
    button->setIconSize(QSize(side, side));
    // Square: as wide as the style makes it high.
    const QSize hint = button->sizeHint();
    const int edge = qMax(hint.width(), hint.height());
    button->setFixedSize(edge, edge);
    // Needed only in the picture path, because with no text the button has no & letter to take its
    // mnemonic from.
    button->setShortcut(QKeySequence::mnemonic(caption));
    return button;
}

} // namespace tikora
