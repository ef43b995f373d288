#pragma once

#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>
#include <memory>
#include <type_traits>

class QLabel;
class QStackedWidget;
class QToolBar;

namespace tikora {

class AppContext;
enum class Outcome;
class ReaderSession;
class frmEditor;
class frmHelp;
struct EditorState;

// The frame of the program: every window opens inside it, every command
// enters through its menus or its toolbar.
class frmMDI final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMDI)
  public:
    // Created hidden with the program's reader session; runs the load duties.
    explicit frmMDI(AppContext& ctx, QWidget* parent = nullptr);
    ~frmMDI() override;

    // Shows, hides, enables and disables menus and toolbar buttons by reader
    // type, interface and mode.
    void ApplyMenuRules();
    // Rewrites the five status panels and the port image from the shared state.
    void UpdateStatusBar();
    // Brings the image of a connected or a closed link to the front.
    void showPortImage(bool connected);

    // A menu item (or submenu, or menu) by its name, a toolbar button by its key.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QAction* toolButton(const QString& key) const;
    QLabel* statusPanel(const QString& key) const;
    QMdiArea* mdiArea() const { return m_mdi; }
    ReaderSession& session() const { return *m_session; }

    // What the menu rules decide for an item or toolbar key, before the
    // question whether its window is part of the program yet: an item is
    // enabled exactly when its rule allows it and it has a command.
    bool ruleEnabled(const QString& name) const;
    bool hasCommand(const QString& name) const;
    // Runs the command of a menu item, as choosing it does.
    void runCommand(const QString& name);
    // Gives a menu item its command (a window of another library plugs in
    // here); the item and the toolbar buttons that stand for it follow.
    void setCommand(const QString& name, std::function<void()> command);
    // The menu item a toolbar key acts as, now.
    QString toolbarTarget(const QString& key) const;
    // A click on a toolbar button.
    void toolbarClicked(const QString& key);

    // Opens a child window inside the frame, or brings forward the one open.
    template <class W, class... Args> W* openChild(Args&&... args);

    // The reader selection windows, modal (the operator's selectReader and
    // selectNetReader in the program).
    void selectReaderModal();
    void selectNetReaderModal();

    // The help window, on its contents or its keyword search.
    frmHelp* showHelp(bool search);
    // Data > Open/Close Log File and the caption, by whether the log is open.
    void syncLogFileItems();
    // The log items and caption after the log closed on a failed write.
    void syncLogState();
    void showLineBusy();
    // Utilities > Import Database.
    void importDatabase();
    // The text editor, maximised; opened on `path` when given (after the
    // unsaved-change question of the document it shows).
    frmEditor* openEditor(const QString& path = {});
    // The day's poll file, where the next poll writes.
    QString todaysPollFile() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void registerCommands();
    void runLoadDuties();
    // Exit duties: false when the closing is cancelled.
    bool runExitDuties();
    // Exit duty 1: drains and closes the serial port (Abort keeps the program
    // running).
    bool drainSerialPortOnExit();
    void togglePort();
    void netConnectedChanged(bool up);
    void openLogFile();
    void closeLogFile();
    void openWLXLogin();
    void afterReaderSettingsSaved();
    void setStatusText(const QString& text);
    // A one-shot reader command of the Commands, DC, STA/SA or TCP/IP menu.
    void runReaderCommand(Outcome (*command)(ReaderSession&));
    // Brings forward the open window of type W that belongs to this window,
    // or opens one with `open`.
    template <class W, class Open> void bringForwardOr(Open open);
    void openWebPage(const QString& field, const QString& fallback);
    void showAbout();

    void setRule(const QString& name, bool enabled);
    void refreshEnabled(QAction* action);
    void refreshAllEnabled();
    QMdiSubWindow* addChild(QWidget* window);
    QString initialCaption() const;

    AppContext& m_ctx;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStackedWidget* m_portImages = nullptr;
    QLabel* m_imgConnected = nullptr;
    QLabel* m_imgNotConnected = nullptr;
    ReaderSession* m_session = nullptr;

    QHash<QString, QAction*> m_items;       // menu items, submenus and menus by name
    QHash<QString, QMenu*> m_menus;         // menus and submenus by name
    QHash<QString, QAction*> m_toolButtons; // by key
    QHash<QString, QLabel*> m_panels;       // by key
    QLabel* m_lineBusy = nullptr;
    QHash<QString, bool> m_rules; // rule state; absent = allowed
    QHash<QString, std::function<void()>> m_commands;
    bool m_exitDutiesDone = false;
    std::unique_ptr<EditorState> m_editorState; // the editor's searches outlive its window
};

template <class W, class Open> void frmMDI::bringForwardOr(Open open)
{
    const auto windows = findChildren<W*>();
    for (W* window : windows) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
    open();
}

template <class W, class... Args> W* frmMDI::openChild(Args&&... args)
{
    const auto windows = m_mdi->subWindowList();
    for (QMdiSubWindow* sub : windows) {
        if (auto* open = qobject_cast<W*>(sub->widget())) {
            if (sub->isMinimized())
                sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
            return open;
        }
    }
    W* window = nullptr;
    // Windows that talk to readers are made with the session, the others with the context.
    if constexpr (std::is_constructible_v<W, ReaderSession&, Args...>)
        window = new W(*m_session, std::forward<Args>(args)...);
    else
        window = new W(m_ctx, std::forward<Args>(args)...);
    addChild(window);
    return window;
}

} // namespace tikora
