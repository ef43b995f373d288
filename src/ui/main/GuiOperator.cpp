#include "ui/main/GuiOperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

namespace tikora {

namespace {

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair
{
    Button ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonPair buttonPairs[] = {
    {Button::Ok, QMessageBox::Ok},         {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},       {Button::No, QMessageBox::No},
    {Button::Abort, QMessageBox::Abort},   {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
};

} // namespace

int GuiOperator::titleWidth(const QWidget& dialog)
{
    // Window managers draw titles in a bold font, beside the window icon and
    // the close box.
    QFont font = dialog.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(dialog.windowTitle()) + 6 * metrics.height();
}

void GuiOperator::fitTitle(QMessageBox& box)
{
    // The box sizes itself from its layout: a spacer as wide as the title
    // keeps a short message from cutting its title off.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

GuiOperator::GuiOperator(QString applicationTitle) : m_applicationTitle(std::move(applicationTitle)) {}

GuiOperator::~GuiOperator()
{
    if (m_busy && QGuiApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

QWidget* GuiOperator::parentWindow() const
{
    // Over the dialog the operator is answering, when one is up: a window
    // manager may stack a box that belongs to the main window under it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    return mainWindow();
}

QWidget* GuiOperator::mainWindow() const
{
    if (m_parent)
        return m_parent;
    return QApplication::activeWindow();
}

QString GuiOperator::titleOf(const QString& title) const
{
    return title.isEmpty() ? m_applicationTitle : title;
}

Button GuiOperator::show(const Message& message)
{
    QMessageBox box(boxIcon(message.icon), titleOf(message.title), message.text, QMessageBox::NoButton,
                    parentWindow());
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    for (const ButtonPair& pair : buttonPairs) {
        if (message.buttons.testFlag(pair.ours)) {
            buttons |= pair.qt;
            if (first == QMessageBox::NoButton)
                first = pair.qt;
        }
    }
    if (!buttons)
        buttons = first = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    QMessageBox::StandardButton preferred = first;
    for (const ButtonPair& pair : buttonPairs) {
        if (pair.ours == message.defaultButton && buttons.testFlag(pair.qt))
            preferred = pair.qt;
    }
    box.setDefaultButton(preferred);
    fitTitle(box);
    // A box must be answered even while the hourglass shows.
    const bool busy = m_busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto chosen = QMessageBox::StandardButton(box.exec());
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    for (const ButtonPair& pair : buttonPairs) {
        if (pair.qt == chosen)
            return pair.ours;
    }
    // Closed with Escape or the close box: the box's escape button.
    if (message.buttons.testFlag(Button::Cancel))
        return Button::Cancel;
    if (message.buttons.testFlag(Button::No))
        return Button::No;
    return first == QMessageBox::Ok ? Button::Ok : Button::None;
}

std::optional<QString> GuiOperator::askText(const TextRequest& request)
{
    QInputDialog dialog(parentWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(titleOf(request.title));
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.initial);
    // The dialog's layout sets its size from its children, so the box keeps
    // the whole title through the width of its text field.
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        field->setMinimumWidth(titleWidth(dialog) - margins.left() - margins.right());
    }
    dialog.adjustSize();
    // Over the window the operator works in, where the eye already is.
    const QWidget* over = parentWindow() ? parentWindow()->window() : nullptr;
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = over ? over->frameGeometry() : screen ? screen->availableGeometry() : QRect();
    if (area.isValid())
        dialog.move(area.center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString GuiOperator::chooseFile(const FileRequest& request)
{
    const QString title = titleOf(request.title);
    if (request.kind == FileRequest::Kind::Save) {
        // Whether an existing file is replaced or appended to is the caller's question.
        return QFileDialog::getSaveFileName(parentWindow(), title, request.folder, request.filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    if (request.kind == FileRequest::Kind::Folder)
        return QFileDialog::getExistingDirectory(parentWindow(), title, request.folder);
    return QFileDialog::getOpenFileName(parentWindow(), title, request.folder, request.filter);
}

void GuiOperator::beep()
{
    QApplication::beep();
}

void GuiOperator::selectReader()
{
    if (selectReaderWindow)
        selectReaderWindow();
}

void GuiOperator::selectNetReader()
{
    if (selectNetReaderWindow)
        selectNetReaderWindow();
}

bool GuiOperator::logonCompanion()
{
    return logonWindow && logonWindow();
}

void GuiOperator::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void GuiOperator::notify(const QString& text)
{
    for (QWidget* w = mainWindow(); w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            main->statusBar()->showMessage(text, 30000);
            return;
        }
    }
}

} // namespace tikora
