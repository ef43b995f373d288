#pragma once

#include "core/Operator.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tikora {

// The operator at the screen: message boxes, input boxes and file dialogs.
class GuiOperator final : public Operator
{
    Q_DISABLE_COPY_MOVE(GuiOperator)
  public:
    explicit GuiOperator(QString applicationTitle = QStringLiteral("Varkel Tikora"));
    ~GuiOperator() override;

    // The main window, which the dialogs belong to when no modal dialog is
    // open; the active window when none is set.
    void setParentWindow(QWidget* window) { m_parent = window; }

    Button show(const Message& message) override;
    std::optional<QString> askText(const TextRequest& request) override;
    QString chooseFile(const FileRequest& request) override;
    void beep() override;
    void setBusy(bool busy) override;
    // The reader selection windows live in the reader directory's library:
    // the program plugs them in here.
    void selectReader() override;
    void selectNetReader() override;
    bool logonCompanion() override;
    // On the status bar of the main window.
    void notify(const QString& text) override;
    std::function<void()> selectReaderWindow;
    std::function<bool()> logonWindow;
    std::function<void()> selectNetReaderWindow;

    // How wide a dialog must be for its whole title to show; message boxes
    // are made at least that wide.
    static int titleWidth(const QWidget& dialog);
    static void fitTitle(QMessageBox& box);

  private:
    // The window a box or dialog belongs to: the open modal dialog, else the
    // main window.
    QWidget* parentWindow() const;
    QWidget* mainWindow() const;
    QString titleOf(const QString& title) const;

    QString m_applicationTitle;
    QPointer<QWidget> m_parent;
    bool m_busy = false;
};

} // namespace tikora
