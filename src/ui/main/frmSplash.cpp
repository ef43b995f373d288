/*
 * Shows a frameless, top-level splash with a logo, the application title, a subtitle and the
 * version, centred on the screen. A single-shot timer set to ctx.timing.splashMs calls timeUp.
 * timeUp shows the main window maximised over its screen's available area, if that window still
 * exists, and then closes the splash, which WA_DeleteOnClose deletes. The main window is held
 * through a QPointer, so if it is deleted before the timeout the check in timeUp sees null.
 */
#include "ui/main/frmSplash.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "ui/main/frmAbout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tikora {

frmSplash::frmSplash(AppContext& ctx, QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Together with the close() in timeUp, this makes the widget delete itself once the timer has
    // fired.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ctx.ApplicationTitle);
    setStyleSheet(QStringLiteral("#frmSplash { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 #23476f, stop:1 #10243b); border: 1px solid #0a1624; }"
                                 "QLabel { color: #f2f4f7; }"));
    // A plain QWidget subclass paints its stylesheet background only with this attribute, so
    // without it the gradient and border would not show.
    setAttribute(Qt::WA_StyledBackground);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogo"));
    picture->setPixmap(QPixmap(QStringLiteral(":/icons/tikora-128.png")));
    auto* title = new QLabel(ctx.ApplicationTitle, this);
    title->setObjectName(QStringLiteral("lblProductName"));
    QFont big = title->font();
    // Scales the default title font, for example 10pt becomes 24pt.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    title->setFont(big);
    auto* subtitle = new QLabel(QStringLiteral("Card reader communication, polling and access lists"), this);
    auto* version = new QLabel(frmAbout::versionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto* texts = new QVBoxLayout;
    texts->addStretch();
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addSpacing(18);
    texts->addWidget(version);
    texts->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(36, 30, 48, 30);
    layout->addWidget(picture);
    layout->addSpacing(24);
    layout->addLayout(texts);

    // The size has to be final before CenterForm, or the window would be centred using its old
    // size.
    adjustSize();
    CenterForm(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(ctx.timing.splashMs);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::timeUp);
    Timer1->start();
}

frmSplash::~frmSplash() = default;

void frmSplash::timeUp()
{
    // QPointer becomes null if the main window was destroyed while the splash was up, so that case
    // is skipped.
    if (m_mainWindow) {
        // Without a window manager "maximised" is only a wish: fill the screen.
        if (const QScreen* screen = m_mainWindow->screen())
            m_mainWindow->setGeometry(screen->availableGeometry());
        m_mainWindow->showMaximized();
    }
    // Closing comes last, after the main window is shown.
    close();
}

} // namespace tikora
