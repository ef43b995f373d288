/*
 * Builds a modal About dialog with the program icon, the application title from the context in a
 * larger bold font, and this build's version number. Its OK button accepts the dialog, and the
 * layout fixes the dialog at the size of its content, so it cannot be resized.
 */
#include "ui/main/frmAbout.h"

#include "core/AppContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

frmAbout::frmAbout(AppContext& ctx, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + ctx.ApplicationTitle);
    // Only the context-help button is removed from the title bar; every other window flag is kept.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setPixmap(QPixmap(QStringLiteral(":/icons/tikora-128.png"))
                           .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* title = new QLabel(ctx.ApplicationTitle, this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    // The title is half again the size of the inherited font, so 9 pt becomes 13.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(version);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

frmAbout::~frmAbout() = default;

QString frmAbout::versionText()
{
    // The three build-time numbers fill %1 to %3 in order, so 2, 5 and 1 give "Version 2.5.1".
    return QStringLiteral("Version %1.%2.%3")
        .arg(TIKORA_VERSION_MAJOR)
        .arg(TIKORA_VERSION_MINOR)
        .arg(TIKORA_VERSION_PATCH);
}

} // namespace tikora
