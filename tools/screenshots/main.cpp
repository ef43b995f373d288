// tikora-screenshots: opens the program's windows one after the other on a
// prepared program folder and saves a picture of each, message boxes
// included, so anyone can look at every window without a reader.
//
// The windows are rows of the table in shotList(): a window that joins the
// program later is one more row (its menu item, or how to open it).
//
// With --screen (under a real X server and a window manager, see run --xvfb)
// each picture is cut from the screen, frame and all, and the operator's main
// paths are walked with real input (xdotool clicks and keys, see run): the
// reader lists, a schedule uploaded and read back, Set Time with another
// weekday, Escape, Poll & Purge and View Poll File.
#include "core/AppContext.h"
#include "core/Clock.h"
#include "core/CloseWindow.h"
#include "core/Startup.h"
#include "editor/frmEditor.h"
#include "link/NetLink.h"
#include "link/PortMessages.h"
#include "polling/frmCancelSend.h"
#include "session/frmWLXLogin.h"
#include "ui/main/GuiOperator.h"
#include "ui/main/frmAbout.h"
#include "ui/main/frmLogon.h"
#include "ui/main/frmMDI.h"
#include "ui/main/frmSplash.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <optional>

using namespace tikora;

namespace {

class Shooter;

// One picture: its file name and how to bring the window up. `open` returns
// the window to take (null: nothing to take).
struct Shot
{
    QString name;
    std::function<QWidget*(Shooter&)> open;
};

class Shooter final : public QObject
{
  public:
    Shooter(frmMDI& window, AppContext& ctx, QString folder, QString prefix, bool fromScreen)
        : m_window(window), m_ctx(ctx), m_folder(std::move(folder)), m_prefix(std::move(prefix)),
          m_fromScreen(fromScreen)
    {
        // Every modal box that comes up is taken and answered with its default
        // button, whoever opened it.
        m_boxWatch.setInterval(40);
        connect(&m_boxWatch, &QTimer::timeout, this, &Shooter::takeModal);
        m_boxWatch.start();
    }

    frmMDI& window() { return m_window; }
    AppContext& ctx() { return m_ctx; }
    int failures() const { return m_failures; }
    void fail(const char* text)
    {
        std::fprintf(stderr, "%s\n", text);
        ++m_failures;
    }

    // Lets the window settle: layouts, pending paints and queued calls.
    static void settle(int ms = 150)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void save(QWidget* widget, const QString& name)
    {
        if (!widget) {
            std::fprintf(stderr, "no window for %s\n", qPrintable(name));
            ++m_failures;
            return;
        }
        // Settling runs the modal box watcher, which may close the widget.
        const QPointer<QWidget> guard(widget);
        // A popup menu closes when another window is activated.
        if (m_fromScreen && !QApplication::activeModalWidget() && widget->windowType() != Qt::Popup) {
            widget->window()->raise();
            widget->window()->activateWindow();
        }
        // A window manager first frames and maps a window, then it is painted.
        settle(m_fromScreen ? 400 : 150);
        if (!guard || !guard->isVisible())
            return; // taken as a box already, or gone
        const QString file =
            QDir(m_folder).filePath(m_prefix + QLatin1Char('-') + name + QStringLiteral(".png"));
        reportClipped(widget, name);
        // A window of its own gets the title bar a window manager would draw
        // (the offscreen platform draws none); workspace windows bring theirs.
        const bool ownWindow = widget->isWindow() && widget != &m_window;
        const QPixmap picture = m_fromScreen ? fromScreen(widget, name)
                                : ownWindow  ? withTitleBar(widget, name)
                                             : widget->grab();
        if (!picture.save(file)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(file));
            ++m_failures;
            return;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // What the screen shows of the widget: a window with the frame its
    // window manager drew, a workspace window with its own.
    QPixmap fromScreen(QWidget* widget, const QString& name)
    {
        QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (widget->isWindow() && !(widget->windowFlags() & Qt::FramelessWindowHint) &&
            widget->windowType() != Qt::SplashScreen && widget->windowType() != Qt::Popup) {
            // The frame as the window manager states it on the window, a
            // moment after mapping it (Qt's own idea of it is not always there).
            QElapsedTimer framing;
            framing.start();
            std::optional<QMargins> frame;
            while (!(frame = frameExtents(widget)) && framing.elapsed() < 2000)
                settle(50);
            if (frame) {
                area = area.marginsAdded(*frame);
            } else {
                std::fprintf(stderr, "%s: no window frame on the screen\n", qPrintable(name));
                ++m_failures;
            }
        }
        return widget->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }

    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    static std::optional<QMargins> frameExtents(QWidget* window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                              QStringLiteral("_NET_FRAME_EXTENTS")});
        if (!xprop.waitForFinished(5000))
            return std::nullopt;
        static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        const auto match = extents.match(QString::fromLatin1(xprop.readAllStandardOutput()));
        if (!match.hasMatch())
            return std::nullopt;
        return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                        match.captured(4).toInt());
    }

    // Real input through the X server, as the operator's mouse and keyboard.
    static bool xdotool(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

    void clickOnScreen(QWidget* widget) { clickOnScreen(widget, widget->rect().center()); }

    // A click at a point of the widget: button 1 left, 3 right; twice for a
    // double click. The click is handled when the program next looks at its
    // events (settle).
    void clickOnScreen(QWidget* widget, QPoint point, int button = 1, bool twice = false)
    {
        const QPoint at = widget->mapToGlobal(point);
        QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click")};
        if (twice)
            arguments << QStringLiteral("--repeat") << QStringLiteral("2");
        arguments << QString::number(button);
        if (!xdotool(arguments))
            ++m_failures;
        settle(300);
    }

    // Keys by their X names ("Insert", "ctrl+a"), typed on the focused window.
    void keysOnScreen(const QStringList& names)
    {
        if (!xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
                     names))
            ++m_failures;
        settle(300);
    }

    void typeOnScreen(const QString& text)
    {
        if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}))
            ++m_failures;
        settle(300);
    }

    // The next boxes are answered with these keys, typed on the screen,
    // instead of with their default buttons.
    void answerWithKeys(const QStringList& keys) { m_keys = keys; }
    bool keysLeft() const { return !m_keys.isEmpty(); }

    // The widget's picture under a title bar: a window icon, the title as
    // much of it as fits, and a close box.
    QPixmap withTitleBar(QWidget* widget, const QString& name)
    {
        const QPixmap body = widget->grab();
        const qreal ratio = body.devicePixelRatio();
        QFont font = widget->font();
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int bar = metrics.height() + 10;
        const int width = widget->width();
        QPixmap out(QSize(body.width(), body.height() + qRound(bar * ratio)));
        out.setDevicePixelRatio(ratio);
        QPainter painter(&out);
        painter.fillRect(QRect(0, 0, width, bar), QColor(0x3b, 0x6e, 0xa5));
        const QIcon icon = widget->windowIcon().isNull() ? QApplication::windowIcon() : widget->windowIcon();
        painter.drawPixmap(QRect(4, 4, bar - 8, bar - 8), icon.pixmap(bar - 8, bar - 8));
        const QRect closeBox(width - bar + 4, 4, bar - 8, bar - 8);
        painter.setPen(Qt::white);
        painter.drawRect(closeBox);
        painter.drawText(closeBox, Qt::AlignCenter, QStringLiteral("x"));
        const QRect text(bar, 0, width - 2 * bar, bar);
        const QString title = widget->windowTitle();
        const QString shown = metrics.elidedText(title, Qt::ElideRight, text.width());
        if (shown != title) {
            std::fprintf(stderr, "%s: the title \"%s\" is cut off\n", qPrintable(name), qPrintable(title));
            ++m_failures;
        }
        painter.setFont(font);
        painter.drawText(text, Qt::AlignCenter, shown);
        painter.drawPixmap(0, bar, body);
        return out;
    }

    // Labels and buttons narrower than their text.
    void reportClipped(QWidget* window, const QString& name)
    {
        const auto check = [&](QWidget* w, QString text, int room, int extra) {
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            if (!w->isVisibleTo(window) || text.isEmpty())
                return;
            int needed = 0;
            for (const QString& line : text.split(QLatin1Char('\n')))
                needed = qMax(needed, w->fontMetrics().horizontalAdvance(line));
            needed += extra;
            if (room >= needed)
                return;
            std::fprintf(stderr, "%s: \"%s\" is cut off (%d of %d pixels)\n", qPrintable(name),
                         qPrintable(text), room, needed);
            ++m_failures;
        };
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->wordWrap() && !Qt::mightBeRichText(label->text()))
                check(label, label->text(), label->contentsRect().width() - 2 * label->margin(), 0);
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            QStyle* style = button->style();
            int extra = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            if (auto* tool = qobject_cast<QToolButton*>(button)) {
                if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                    continue; // its text is its tool tip
                if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                    extra = 0;
            }
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                extra += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
            else
                extra += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2;
            check(button, button->text(), button->width(), extra);
        }
    }

    // The window a menu item opens: the active workspace window, else a
    // top-level window that was not there before.
    QWidget* viaMenu(const QString& item)
    {
        if (!m_window.hasCommand(item)) {
            std::printf("(skipped: %s is not part of the program yet)\n", qPrintable(item));
            return nullptr;
        }
        const QList<QWidget*> before = visibleWindows();
        const QList<QMdiSubWindow*> subsBefore = m_window.mdiArea()->subWindowList();
        m_window.runCommand(item);
        settle();
        for (QMdiSubWindow* sub : m_window.mdiArea()->subWindowList()) {
            if (!subsBefore.contains(sub))
                return sub;
        }
        for (QWidget* w : visibleWindows()) {
            if (!before.contains(w))
                return w;
        }
        return m_window.mdiArea()->activeSubWindow();
    }

    // Closes what a shot opened: the workspace window through its frame.
    static void dismiss(QWidget* widget)
    {
        if (!widget)
            return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget))
            sub->close();
        else
            CloseWindow(widget);
        settle(50);
    }

    void run(const QList<Shot>& shots)
    {
        for (const Shot& shot : shots) {
            m_current = shot.name;
            m_boxNumber = 0;
            QPointer<QWidget> widget = shot.open(*this);
            if (widget) {
                save(widget, shot.name);
                close(widget, shot.name);
            }
        }
        m_current = QStringLiteral("end");
    }

    // Closes a window the walk opened: under X with Escape, as the operator.
    void close(QWidget* widget, const QString& name)
    {
        if (m_fromScreen)
            closeWithEscape(widget, name);
        else
            dismiss(widget);
    }

    // Escape typed on the window through the X server, as the operator does:
    // it must close it. Not the editor, where Escape must not end the work on
    // a document (it must stay), nor the splash window, which goes by itself.
    void closeWithEscape(QWidget* widget, const QString& name)
    {
        if (!widget)
            return; // closed already (a modal window is closed by the box watcher)
        const QPointer<QWidget> guard(widget);
        auto* sub = qobject_cast<QMdiSubWindow*>(widget);
        const bool editor = sub && qobject_cast<frmEditor*>(sub->widget());
        if (qobject_cast<frmSplash*>(widget) || !widget->isVisible()) {
            dismiss(widget);
            return;
        }
        QWidget* target = sub ? static_cast<QWidget*>(&m_window) : widget->window();
        if (sub) {
            m_window.raise();
            m_window.activateWindow();
            m_window.mdiArea()->setActiveSubWindow(sub);
        } else {
            target->raise();
            target->activateWindow();
        }
        settle(300);
        if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                      QString::number(target->winId()), QStringLiteral("key"), QStringLiteral("Escape")}))
            ++m_failures;
        QElapsedTimer timer;
        timer.start();
        while (guard && guard->isVisible() && timer.elapsed() < (editor ? 600 : 3000))
            settle(50);
        if (editor) {
            if (!guard || !guard->isVisible()) {
                std::fprintf(stderr, "%s: Escape closed the editor\n", qPrintable(name));
                ++m_failures;
            }
        } else if (guard && guard->isVisible()) {
            std::fprintf(stderr, "%s: Escape did not close the window\n", qPrintable(name));
            ++m_failures;
        } else {
            std::printf("%s: closed by Escape\n", qPrintable(name));
        }
        std::fflush(stdout);
        if (guard)
            dismiss(guard);
    }

  private:
    QList<QWidget*> visibleWindows() const
    {
        QList<QWidget*> list;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                list << w;
        }
        return list;
    }

    void takeModal()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_taking)
            return;
        m_taking = dialog;
        QPointer<QDialog> guard(dialog);
        settle(100);
        if (!guard)
            return;
        save(dialog, QStringLiteral("%1-box%2").arg(m_current).arg(++m_boxNumber));
        if (!m_keys.isEmpty() && guard) {
            // One answer may be several keys: "1 Return".
            if (!xdotool(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                     QString::number(dialog->winId()), QStringLiteral("key")} +
                         m_keys.takeFirst().split(QLatin1Char(' '))))
                ++m_failures;
            // Taken once: the key reaches it through the X server, a moment later.
            QElapsedTimer timer;
            timer.start();
            while (guard && guard->isVisible() && timer.elapsed() < 10000)
                settle(50);
        } else if (m_fromScreen && guard && !qobject_cast<QMessageBox*>(dialog) &&
                   !dialog->inherits("QInputDialog") && !dialog->inherits("QFileDialog")) {
            // A window of the program's own, modal: Escape must close it.
            const QString name = QStringLiteral("%1-box%2").arg(m_current).arg(m_boxNumber);
            if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                          QString::number(dialog->winId()), QStringLiteral("key"), QStringLiteral("Escape")}))
                ++m_failures;
            QElapsedTimer timer;
            timer.start();
            while (guard && guard->isVisible() && timer.elapsed() < 3000)
                settle(50);
            if (guard && guard->isVisible()) {
                std::fprintf(stderr, "%s (%s): Escape did not close the window\n", qPrintable(name),
                             qPrintable(dialog->objectName()));
                ++m_failures;
                dialog->reject();
            } else {
                std::printf("%s: closed by Escape\n", qPrintable(name));
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            if (QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->escapeButton())
                button->click();
            else
                box->reject();
        } else if (guard) {
            dialog->reject();
        }
        m_taking = nullptr;
    }

    frmMDI& m_window;
    AppContext& m_ctx;
    QString m_folder;
    QString m_prefix;
    QString m_current = QStringLiteral("start");
    int m_boxNumber = 0;
    int m_failures = 0;
    QTimer m_boxWatch;
    QPointer<QDialog> m_taking;
    bool m_fromScreen = false;
    QStringList m_keys;
};

QWidget* menuWindow(Shooter& s, const char* item)
{
    return s.viaMenu(QString::fromLatin1(item));
}

// Opens a window by its menu item, then shows the tab `tab`.
std::function<QWidget*(Shooter&)> menuTab(const char* item, int tab)
{
    return [item, tab](Shooter& s) -> QWidget* {
        QWidget* window = s.viaMenu(QString::fromLatin1(item));
        if (auto* tabs = window ? window->findChild<QTabWidget*>(QStringLiteral("SSTab1")) : nullptr)
            tabs->setCurrentIndex(tab);
        return window;
    };
}

std::function<QWidget*(Shooter&)> menu(const char* item)
{
    return [item](Shooter& s) { return menuWindow(s, item); };
}

// A window the program opens by itself (a dialog of its own, a progress window).
template <class W> std::function<QWidget*(Shooter&)> own()
{
    return [](Shooter& s) -> QWidget* {
        auto* window = new W(s.ctx(), &s.window());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    };
}

// A message box as the program shows them.
std::function<QWidget*(Shooter&)> box(Message message)
{
    return [message](Shooter& s) -> QWidget* {
        s.ctx().op.show(message);
        return nullptr;
    };
}

// The windows on every interface, in menu order.
QList<Shot> commonShots()
{
    return {
        {QStringLiteral("frmMDI"),
         [](Shooter& s) -> QWidget* {
             s.save(&s.window(), QStringLiteral("frmMDI"));
             return nullptr;
         }},
        {QStringLiteral("frmSplash"),
         [](Shooter& s) -> QWidget* {
             // Its own window, without the timer that would show the main window.
             auto* splash = new frmSplash(s.ctx(), nullptr);
             splash->setAttribute(Qt::WA_DeleteOnClose);
             splash->show();
             return splash;
         }},
        {QStringLiteral("frmReaderSettings"), menu("mnuSetupReaderSettings")},
        {QStringLiteral("frmAppSettings"), menu("mnuSetupAppSettings")},
        {QStringLiteral("frmPoll"), menu("mnuTerminalDataPoll")},
        {QStringLiteral("frmHoursWorked"), menu("mnuTerminalDataHoursWorked")},
        {QStringLiteral("frmEditor"), menu("mnuTerminalDataTikoraNotepad")},
        {QStringLiteral("frmFind"),
         [](Shooter& s) -> QWidget* {
             // The editor's Find window, from the editor's own menu.
             auto* editor = qobject_cast<QMdiSubWindow*>(menuWindow(s, "mnuTerminalDataTikoraNotepad"));
             auto* window = editor ? qobject_cast<frmEditor*>(editor->widget()) : nullptr;
             if (!window)
                 return nullptr;
             // A modal Find window is taken by the box watcher meanwhile.
             window->item(QStringLiteral("mnuSearchFind"))->trigger();
             Shooter::settle();
             const QPointer<QDialog> find = window->findChild<QDialog*>();
             if (find && find->isVisible()) {
                 s.save(find, QStringLiteral("frmFind"));
                 s.close(find, QStringLiteral("frmFind"));
             }
             s.close(editor, QStringLiteral("frmFind-editor"));
             return nullptr;
         }},
        {QStringLiteral("frmSendCmd"), menu("mnuCmdSendCmd")},
        {QStringLiteral("frmSetTime"), menu("mnuCmdSetTime")},
        {QStringLiteral("frmJProp"), menu("mnuCmdStpLeds")},
        {QStringLiteral("frmJProp-speaker"), menu("mnuCmdStpSpeaker")},
        {QStringLiteral("frmJProp-relay"), menu("mnuCmdStpRelay")},
        {QStringLiteral("frmJProp-display"), menu("mnuCmdStpDisplay")},
        {QStringLiteral("frmBarcodesProp"), menu("mnuCmdStpBarcode0")},
        {QStringLiteral("frmBarcodesProp-codabar"), menu("mnuCmdStpBarcode3")},
        {QStringLiteral("frmBarcodesProp-upca"), menu("mnuCmdStpBarcode7")},
        {QStringLiteral("frmMagstripeProp"), menu("mnuCmdStpMagstripe0")},
        {QStringLiteral("frmMagstripeProp-track2"), menu("mnuCmdStpMagstripe1")},
        {QStringLiteral("frmMagstripeProp-tracks"), menu("mnuCmdStpMagstripe2")},
        {QStringLiteral("frmDCSetPassword"), menu("mnuCmdDCPassword")},
        {QStringLiteral("frmDCSetPassword-disable"), menuTab("mnuCmdDCPassword", 1)},
        {QStringLiteral("frmDCSetPassword-clear"), menuTab("mnuCmdDCPassword", 2)},
        {QStringLiteral("frmSTAProgram"), menu("mnUSTAProgramReader")},
        {QStringLiteral("frmAccessCtrl"), menu("mnuReaderDataAccessCtrl")},
        {QStringLiteral("frmAccessCtrl-schedules"), menuTab("mnuReaderDataAccessCtrl", 1)},
        {QStringLiteral("frmHelp-contents"), menu("mnuHelpContents")},
        {QStringLiteral("frmHelp-search"), menu("mnuHelpSearch")},
        {QStringLiteral("frmAbout"), own<frmAbout>()},
        {QStringLiteral("frmLogon"), own<frmLogon>()},
        {QStringLiteral("frmCancelSend"),
         [](Shooter& s) -> QWidget* {
             auto* cancel = new frmCancelSend(s.ctx(), &s.window());
             cancel->setAttribute(Qt::WA_DeleteOnClose);
             cancel->showProgress(QStringLiteral("Polling reader at address 001..."));
             cancel->recordsArrived(1234);
             // It refuses to be closed while a poll runs: it goes when the poll ends.
             s.save(cancel, QStringLiteral("frmCancelSend"));
             cancel->hideProgress();
             cancel->deleteLater();
             return nullptr;
         }},
        {QStringLiteral("frmWLXLogin"),
         [](Shooter& s) -> QWidget* {
             auto* window = new frmWLXLogin(s.window().session(), &s.window());
             window->setAttribute(Qt::WA_DeleteOnClose);
             window->show();
             return window;
         }},
        {QStringLiteral("message"), box({QString(), QStringLiteral("Reader did not respond!")})},
        {QStringLiteral("warning"), box({QString(), QStringLiteral("No reader selected!"), Icon::Warning})},
        {QStringLiteral("question"),
         box({QString(),
              QStringLiteral(
                  "WARNING: This command will erase all the data in the reader. Do you want to continue?"),
              Icon::Question, Button::Yes | Button::No})},
        {QStringLiteral("error"),
         [](Shooter& s) -> QWidget* {
             s.ctx().op.showError(QString(), DatabaseNotFoundText(s.ctx().ProgramFolder), 3024);
             return nullptr;
         }},
        {QStringLiteral("lineError"),
         box({QStringLiteral("Click Cancel to close port, OK to ignore."), QStringLiteral("Parity Error"),
              Icon::None, Button::Ok | Button::Cancel})},
        {QStringLiteral("portError"), box({QString(),
                                           UnableToOpenPortText(2, QStringLiteral("/dev/ttyS1"),
                                                                QStringLiteral("No such file or directory")),
                                           Icon::Information})},
    };
}

// What the walk types into a new reader's cell, by the cell's field: empty
// leaves the cell as it is.
QString newReaderValue(const QString& field)
{
    if (field.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Dock");
    if (field.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("wlx");
    if (field.compare(QLatin1String("Address"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("4");
    if (field.contains(QLatin1String("Address"), Qt::CaseInsensitive))
        return QStringLiteral("192.168.1.40:3001");
    if (field.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("dockpass");
    return {};
}

int rowWithId(QAbstractItemModel* model, const QString& id)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == id)
            return row;
    }
    return -1;
}

// The reader list of a window, driven as the operator does: right-click >
// Add Row and type the reader's cells, move to another row (which saves it),
// double-click its ID and type a new one, then select it and press Delete.
// A picture after each step: -menu, -typed, -added, -edited, -removed.
std::function<QWidget*(Shooter&)> gridWalk(const char* item, int tab, const char* name)
{
    return [item, tab, name](Shooter& s) -> QWidget* {
        const QString shot = QString::fromLatin1(name);
        const auto fail = [&s, &shot](const char* what) {
            s.fail(qPrintable(QStringLiteral("%1: %2").arg(shot, QString::fromLatin1(what))));
        };
        QWidget* window = s.viaMenu(QString::fromLatin1(item));
        if (!window)
            return nullptr;
        Shooter::settle(400);
        if (auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("SSTab1")); tabs && tab > 0)
            s.clickOnScreen(tabs->tabBar(), tabs->tabBar()->tabRect(tab).center());
        auto* grid = window->findChild<QTableView*>(QStringLiteral("TDBGrid1"));
        if (!grid || !grid->isVisible()) {
            fail("no reader list on the screen");
            return window;
        }
        QAbstractItemModel* model = grid->model();
        const int before = model->rowCount();
        if (before == 0) {
            fail("the reader list is empty");
            return window;
        }
        const auto cellCentre = [grid, model](int row, int column) {
            return grid->visualRect(model->index(row, column)).center();
        };

        // The context menu is modal to its own loop: the timer takes it and
        // picks Add Row with the keys.
        bool menuSeen = false;
        QTimer::singleShot(700, &s, [&s, &menuSeen, shot] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuSeen = true;
            s.save(menu, shot + QStringLiteral("-menu"));
            s.keysOnScreen({QStringLiteral("Down"), QStringLiteral("Return")});
        });
        s.clickOnScreen(grid->viewport(), cellCentre(before - 1, 0), 3);
        Shooter::settle(1000);
        if (!menuSeen) {
            fail("right-click showed no menu");
            return window;
        }
        if (model->rowCount() != before + 1) {
            fail("Add Row added no row");
            return window;
        }
        const int columns = model->columnCount();
        for (int column = 0; column < columns; ++column) {
            const QString value = newReaderValue(model->headerData(column, Qt::Horizontal).toString());
            if (!value.isEmpty())
                s.typeOnScreen(value);
            if (column + 1 < columns)
                s.keysOnScreen({QStringLiteral("Tab")});
        }
        s.keysOnScreen({QStringLiteral("Return")});
        s.save(window, shot + QStringLiteral("-typed"));
        // Leaving the row saves it.
        s.clickOnScreen(grid->viewport(), cellCentre(0, 0));
        Shooter::settle(400);
        int row = rowWithId(model, QStringLiteral("Dock"));
        if (row < 0 || model->rowCount() != before + 1) {
            fail("the new reader was not kept");
            return window;
        }
        s.save(window, shot + QStringLiteral("-added"));

        s.clickOnScreen(grid->viewport(), cellCentre(row, 0), 1, true);
        s.keysOnScreen({QStringLiteral("ctrl+a")});
        s.typeOnScreen(QStringLiteral("Dock 2"));
        s.keysOnScreen({QStringLiteral("Return")});
        s.clickOnScreen(grid->viewport(), cellCentre(0, 0));
        Shooter::settle(400);
        row = rowWithId(model, QStringLiteral("Dock 2"));
        if (row < 0) {
            fail("the reader's new ID was not kept");
            return window;
        }
        s.save(window, shot + QStringLiteral("-edited"));

        s.clickOnScreen(grid->viewport(), cellCentre(row, 0));
        s.keysOnScreen({QStringLiteral("Delete")});
        Shooter::settle(400);
        if (rowWithId(model, QStringLiteral("Dock 2")) >= 0 || model->rowCount() != before)
            fail("Delete left the reader in the list");
        // Reloaded after each change, the list still fits in its window.
        const QRect inWindow(grid->mapTo(window, QPoint(0, 0)), grid->size());
        if (!window->rect().contains(inWindow) ||
            grid->horizontalHeader()->length() > grid->viewport()->width())
            fail("the reader list no longer fits in its window");
        s.save(window, shot + QStringLiteral("-removed"));
        return window;
    };
}

// The serial windows (RS232, RS485).
QList<Shot> serialShots()
{
    return {
        {QStringLiteral("frmReaderSetup-reader"), menuTab("mnuCommReaderSettings", 0)},
        {QStringLiteral("frmReaderSetup-application"), menuTab("mnuCommReaderSettings", 1)},
        {QStringLiteral("frmSelReader"), menu("mnuCommSelReader")},
        {QStringLiteral("frmCommProp"), menu("mnuCommProp")},
        {QStringLiteral("frmCommTest"), menu("mnuCommTest")},
    };
}

// Set Time with another weekday than the date's, picked in the list with the
// keys: Set asks first. Answered No, nothing is sent; answered Yes, the clock
// is set and read back with Get: the reader must keep the weekday chosen.
std::function<QWidget*(Shooter&)> setTimeWalk(bool yes)
{
    return [yes](Shooter& s) -> QWidget* {
        const QString shot = QStringLiteral("frmSetTime-weekday");
        const auto fail = [&s, &shot](const QString& what) {
            s.fail(qPrintable(QStringLiteral("%1: %2").arg(shot, what)));
        };
        auto* sub = qobject_cast<QMdiSubWindow*>(menuWindow(s, "mnuCmdSetTime"));
        auto* weekday = sub ? sub->findChild<QComboBox*>(QStringLiteral("cboDOW")) : nullptr;
        auto* set = sub ? sub->findChild<QPushButton*>(QStringLiteral("cmdSet")) : nullptr;
        auto* get = sub ? sub->findChild<QPushButton*>(QStringLiteral("cmdGetTime")) : nullptr;
        auto* readerTime = sub ? sub->findChild<QLineEdit*>(QStringLiteral("txtReaderTime")) : nullptr;
        if (!weekday || !set || !get || !readerTime)
            return nullptr;
        Shooter::settle(400);
        const int dateDay = weekday->currentIndex();
        s.clickOnScreen(weekday);
        s.keysOnScreen({dateDay == weekday->count() - 1 ? QStringLiteral("Up") : QStringLiteral("Down"),
                        QStringLiteral("Return")});
        if (weekday->currentIndex() == dateDay) {
            fail(QStringLiteral("the weekday did not change"));
            return sub;
        }
        const QString chosen = weekday->currentText();
        s.save(sub, shot + QStringLiteral("-chosen"));
        s.answerWithKeys({yes ? QStringLiteral("y") : QStringLiteral("n")});
        s.clickOnScreen(set);
        QElapsedTimer timer;
        timer.start();
        while (s.keysLeft() && timer.elapsed() < 10000)
            Shooter::settle(100);
        if (s.keysLeft())
            fail(QStringLiteral("Set did not ask about the weekday"));
        s.answerWithKeys({});
        if (!yes)
            return sub;
        // The reader's answer comes in a box of its own (taken with its OK).
        timer.restart();
        while (timer.elapsed() < 1500 || (QApplication::activeModalWidget() && timer.elapsed() < 20000))
            Shooter::settle(100);
        s.clickOnScreen(get);
        timer.restart();
        while (readerTime->text().isEmpty() && timer.elapsed() < 20000)
            Shooter::settle(100);
        // What the reader says its clock is: "mm/dd/yy    hh:mm:ss    Weekday".
        if (!readerTime->text().endsWith(QLatin1String("    ") + chosen))
            fail(QStringLiteral("the reader's clock reads \"%1\", not the weekday set (%2)")
                     .arg(readerTime->text(), chosen));
        else
            std::printf("%s: the reader's clock reads %s\n", qPrintable(shot),
                        qPrintable(readerTime->text()));
        s.save(sub, shot + QStringLiteral("-readback"));
        return sub;
    };
}

// The first schedule ticked with the keys and uploaded, then read back by its
// number: the reader's answer shows it day by day, as uploaded.
std::function<QWidget*(Shooter&)> scheduleWalk()
{
    return [](Shooter& s) -> QWidget* {
        const auto fail = [&s](const QString& what) {
            s.fail(qPrintable(QStringLiteral("frmAccessCtrl-schedule: %1").arg(what)));
        };
        auto* sub = qobject_cast<QMdiSubWindow*>(menuWindow(s, "mnuReaderDataAccessCtrl"));
        auto* tabs = sub ? sub->findChild<QTabWidget*>(QStringLiteral("SSTab1")) : nullptr;
        auto* tree = sub ? sub->findChild<QTreeWidget*>(QStringLiteral("trvSch")) : nullptr;
        auto* upload = sub ? sub->findChild<QPushButton*>(QStringLiteral("CmdUSchedList")) : nullptr;
        auto* download = sub ? sub->findChild<QPushButton*>(QStringLiteral("cmdDSchedList")) : nullptr;
        const auto* log = sub ? sub->findChild<QPlainTextEdit*>(QStringLiteral("txtTerm")) : nullptr;
        if (!tabs || !tree || !upload || !download || !log)
            return nullptr;
        Shooter::settle(400);
        s.clickOnScreen(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
        QTreeWidgetItem* first = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
        if (!first) {
            fail(QStringLiteral("no schedules to upload"));
            return sub;
        }
        // On its number: Space ticks the box of the cell it is on.
        s.clickOnScreen(tree->viewport(), QPoint(tree->columnViewportPosition(0) + tree->columnWidth(0) / 2,
                                                 tree->visualItemRect(first).center().y()));
        s.keysOnScreen({QStringLiteral("space")});
        if (first->checkState(0) != Qt::Checked) {
            fail(QStringLiteral("Space did not tick the schedule"));
            return sub;
        }
        s.save(sub, QStringLiteral("frmAccessCtrl-schedule-ticked"));
        s.clickOnScreen(upload);
        QElapsedTimer timer;
        timer.start();
        while (!log->toPlainText().contains(QLatin1String("Schedule Added")) && timer.elapsed() < 20000)
            Shooter::settle(100);
        Shooter::settle(500);
        if (!log->toPlainText().contains(QLatin1String("Schedule Added")))
            fail(QStringLiteral("the reader did not take the schedule"));
        s.save(sub, QStringLiteral("frmAccessCtrl-schedule-uploaded"));
        static const QRegularExpression leadingNumber(QStringLiteral("\\d+"));
        const auto number = leadingNumber.match(first->text(0));
        // The read-back asks where to keep it (sch.log), then the number.
        const QString digits = number.hasMatch() ? number.captured() : QStringLiteral("1");
        s.answerWithKeys(
            {QStringLiteral("s c h period l o g Return"),
             digits.split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(' ')) + QStringLiteral(" Return")});
        s.clickOnScreen(download);
        timer.restart();
        while (s.keysLeft() && timer.elapsed() < 10000)
            Shooter::settle(100);
        if (s.keysLeft())
            fail(QStringLiteral("the read-back did not ask for the schedule's number"));
        s.answerWithKeys({});
        timer.restart();
        while (!log->toPlainText().contains(QLatin1String("Sunday")) && timer.elapsed() < 20000)
            Shooter::settle(100);
        Shooter::settle(500);
        // The demo companion's schedule 001 opens 07:00-18:00 Monday to Friday
        // and is closed at the weekend: the reader's days must say the same.
        const QString text = log->toPlainText();
        const bool demoWeekdays = first->text(0).startsWith(QLatin1String("001"));
        for (const char* day :
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
            const QString name = QString::fromLatin1(day);
            const QString times = QLatin1String(day).startsWith('S') ? QStringLiteral("00:00--00:00")
                                                                     : QStringLiteral("07:00--18:00");
            if (!text.contains(name))
                fail(QStringLiteral("the read-back shows no %1").arg(name));
            else if (demoWeekdays && !text.contains(name.leftJustified(10) + times))
                fail(QStringLiteral("the read-back does not show %1 %2").arg(name, times));
        }
        s.save(sub, QStringLiteral("frmAccessCtrl-schedule-readback"));
        return sub;
    };
}

// Poll & Purge in the poll window with real input: the click, Yes to the
// erase question, OK to the import's box; then the window with the poll's
// per-reader summary.
QList<Shot> pollShots()
{
    return {
        {QStringLiteral("frmReaderSetup-grid"), gridWalk("mnuCommReaderSettings", 1, "frmReaderSetup-grid")},
        {QStringLiteral("frmPoll-pollpurge"),
         [](Shooter& s) -> QWidget* {
             auto* sub = qobject_cast<QMdiSubWindow*>(menuWindow(s, "mnuTerminalDataPoll"));
             auto* button = sub ? sub->findChild<QPushButton*>(QStringLiteral("cmdPollandPurge")) : nullptr;
             if (!button)
                 return nullptr;
             Shooter::settle(400);
             s.answerWithKeys({QStringLiteral("y"), QStringLiteral("Return")});
             s.clickOnScreen(button);
             // The poll runs inside the click; the box watcher answers its boxes.
             QElapsedTimer timer;
             timer.start();
             while ((s.keysLeft() || !button->isEnabled() || QApplication::activeModalWidget()) &&
                    timer.elapsed() < 120000)
                 Shooter::settle(100);
             if (s.keysLeft())
                 s.fail("frmPoll-pollpurge: the poll did not show its two boxes");
             s.answerWithKeys({});
             return sub;
         }},
        {QStringLiteral("frmSetTime-weekday"), setTimeWalk(false)},
        {QStringLiteral("frmAccessCtrl-schedule"), scheduleWalk()},
        {QStringLiteral("frmPoll-viewfile"),
         [](Shooter& s) -> QWidget* {
             // View Poll File opens the day's poll file, just written, in the editor.
             auto* sub = qobject_cast<QMdiSubWindow*>(menuWindow(s, "mnuTerminalDataPoll"));
             auto* button = sub ? sub->findChild<QPushButton*>(QStringLiteral("cmdEditFile")) : nullptr;
             if (!button)
                 return nullptr;
             Shooter::settle(400);
             const QList<QMdiSubWindow*> before = s.window().mdiArea()->subWindowList();
             s.clickOnScreen(button);
             Shooter::settle(400);
             QMdiSubWindow* editor = nullptr;
             for (QMdiSubWindow* window : s.window().mdiArea()->subWindowList()) {
                 if (!before.contains(window) && qobject_cast<frmEditor*>(window->widget()))
                     editor = window;
             }
             if (!editor) {
                 s.fail("frmPoll-viewfile: View Poll File opened no editor");
                 return sub;
             }
             const auto* text = editor->findChild<QPlainTextEdit*>();
             if (!text || text->toPlainText().trimmed().isEmpty())
                 s.fail("frmPoll-viewfile: the editor shows no punches");
             s.save(editor, QStringLiteral("frmPoll-viewfile-editor"));
             s.close(editor, QStringLiteral("frmPoll-viewfile-editor"));
             return sub;
         }},
    };
}

// The network windows: the directory, the selection, then a connection to the
// reader and its boxes, the main window connected, and Disconnect.
QList<Shot> networkShots()
{
    return {
        {QStringLiteral("frmInternetReader"), menu("mnuTCPIPReaderSettings")},
        {QStringLiteral("frmCommProp"), menu("mnuTCPPollDelay")},
        {QStringLiteral("frmSelTCPReader"), menu("mnuTCPIPConnect")},
        {QStringLiteral("connect"),
         [](Shooter& s) -> QWidget* {
             s.window().runCommand(QStringLiteral("mnuTCPIPConnect"));
             Shooter::settle();
             auto* select = s.window().findChild<QDialog*>(QStringLiteral("frmSelTCPReader"));
             if (auto* connect =
                     select ? select->findChild<QPushButton*>(QStringLiteral("cmdConnect")) : nullptr)
                 connect->click();
             QElapsedTimer timer;
             timer.start();
             while (!s.ctx().NetConnected && timer.elapsed() < 20000)
                 Shooter::settle(50);
             Shooter::settle(500);
             s.save(&s.window(), QStringLiteral("frmMDI-connected"));
             return nullptr;
         }},
        {QStringLiteral("frmTCPSetPassword"), menu("mnuTCPIPSetLogin")},
        {QStringLiteral("frmWLXSetInactivityTimeout"), menu("mnuTCPIPSetTimeout")},
        {QStringLiteral("frmTcpIPSettings"), menu("mnuTCPIPSetIPAddr")},
        {QStringLiteral("disconnect"),
         [](Shooter& s) -> QWidget* {
             s.window().runCommand(QStringLiteral("mnuTCPIPDisconnect"));
             Shooter::settle();
             s.save(&s.window(), QStringLiteral("frmMDI-disconnected"));
             return nullptr;
         }},
    };
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varkel"));
    QApplication::setApplicationName(QStringLiteral("Tikora"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of every Tikora window."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The program folder."),
                                  QStringLiteral("folder"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Where the pictures go."),
                                 QStringLiteral("folder"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Start of every file name."),
                                    QStringLiteral("text"), QStringLiteral("tikora"));
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("Cut the pictures from the screen (a real X server with a "
                                                   "window manager) and drive Poll & Purge with xdotool."));
    parser.addOptions({home, out, prefix, screen});
    parser.process(app);
    if (!parser.isSet(home) || !parser.isSet(out)) {
        std::fprintf(stderr, "tikora-screenshots: --home and --out are required\n");
        return 2;
    }
    QDir().mkpath(parser.value(out));

    GuiOperator op;
    SystemClock clock;
    AppContext ctx(op, clock);
    if (!StartApplication(ctx, parser.value(home), QApplication::applicationDirPath()))
        return 1;
    frmMDI window(ctx);
    op.setParentWindow(&window);
    op.selectReaderWindow = [&window] { window.selectReaderModal(); };
    op.selectNetReaderWindow = [&window] { window.selectNetReaderModal(); };
    window.resize(1280, 900);
    window.show();
    Shooter::settle(300);

    Shooter shooter(window, ctx, parser.value(out), parser.value(prefix), parser.isSet(screen));
    QList<Shot> shots = commonShots();
    shots += ctx.CommSettings.Interface == TcpIp ? networkShots() : serialShots();
    if (parser.isSet(screen)) {
        if (ctx.CommSettings.Interface == TcpIp) {
            // Connected to the network reader: Set Time answered Yes and read
            // back, a schedule uploaded and read back.
            for (int i = 0; i < shots.size(); ++i) {
                if (shots.at(i).name == QLatin1String("connect")) {
                    shots.insert(i + 1, {QStringLiteral("frmSetTime-weekday"), setTimeWalk(true)});
                    shots.insert(i + 2, {QStringLiteral("frmAccessCtrl-schedule"), scheduleWalk()});
                    break;
                }
            }
            shots += {QStringLiteral("frmInternetReader-grid"),
                      gridWalk("mnuTCPIPReaderSettings", 0, "frmInternetReader-grid")};
        } else {
            shots += pollShots();
        }
    }
    shooter.run(shots);
    return shooter.failures() == 0 ? 0 : 1;
}
