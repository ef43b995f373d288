/*
 * Builds the widgets the option windows share: the response frame, Send and Set buttons, and a
 * row's value field, which is either an editable character list or a line edit. It also turns row
 * names into button object names. OptionField and OptionFieldText form a pair: whichever kind of
 * field the first creates, the second reads its text back.
 */
#include "options/OptionWidgets.h"

#include "core/PictureButton.h"
#include "protocol/OptionCommands.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace tikora {

void FillCharList(QComboBox* list)
{
    list->addItems(CharChoices());
    // The list is filled first and then set to index 0, so it opens on the first choice.
    list->setCurrentIndex(0);
}

QString OptionButtonName(const QString& rowName)
{
    QString name = QStringLiteral("opt");
    // Splits on '.' or '-', skipping empty parts so doubled separators add nothing, and
    // upper-cases each part's first letter: "led.power-on" becomes "opt" + "Led" + "Power" + "On".
    for (const QString& part : rowName.split(QRegularExpression(QStringLiteral("[.-]")), Qt::SkipEmptyParts))
        name += part.left(1).toUpper() + part.mid(1);
    return name;
}

QGroupBox* ResponseFrame(QWidget* parent, QLineEdit** txtResponse)
{
    auto* frame = new QGroupBox(parent);
    auto* label = new QLabel(QStringLiteral("Reader response:"), frame);
    auto* box = new QLineEdit(frame);
    box->setObjectName(QStringLiteral("txtResponse"));
    box->setReadOnly(true);
    // The box is 1.5 times as wide as the longest fixed answer, so that answer fits with room to
    // spare.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("Command Not Acknowledged!")) *
                         3 / 2);
    label->setBuddy(box);
    auto* layout = new QHBoxLayout(frame);
    layout->addWidget(label);
    layout->addWidget(box, 1);
    *txtResponse = box;
    return frame;
}

QPushButton* RowButton(QWidget* parent, const QString& name, const QString& caption)
{
    // It sends at once: it says so, rather than look like a box to tick.
    auto* button = new QPushButton(QStringLiteral("Send"), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setToolTip(QStringLiteral("Send to the reader: ") + caption);
    button->setAccessibleName(QStringLiteral("Send ") + caption);
    // The button is only 6 pixels taller than a line of text, so rows of buttons stay compact.
    button->setFixedHeight(button->fontMetrics().height() + 6);
    return button;
}

QPushButton* SetButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(QStringLiteral("&Set"), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QWidget* OptionField(QWidget* parent, const OptionRow& row, int maxLength)
{
    // The width of the digit '0' is the unit for both field widths below.
    const int digit = parent->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    if (row.value == OptionValue::Character) {
        auto* list = new QComboBox(parent);
        list->setObjectName(row.control);
        // The list stays editable, but NoInsert keeps typed text out of the list of choices.
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        // What is typed is sent: its first character gives the code. A completer
        // would turn a typed "S" into "Space".
        list->setCompleter(nullptr);
        list->setMaxVisibleItems(12);
        FillCharList(list);
        list->setMinimumWidth(digit * 18);
        return list;
    }
    // The line edit starts with the row's initial value. The maximum length is only set when it is
    // above 0.
    auto* box = new QLineEdit(InitialOptionValue(row), parent);
    box->setObjectName(row.control);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    box->setFixedWidth(digit * 6);
    return box;
}

QString OptionFieldText(const QWidget* field)
{
    // currentText returns typed text as well as a chosen item. A null field or any other widget
    // type yields an empty string.
    if (const auto* list = qobject_cast<const QComboBox*>(field))
        return list->currentText();
    if (const auto* box = qobject_cast<const QLineEdit*>(field))
        return box->text();
    return {};
}

} // namespace tikora
