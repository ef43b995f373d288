#pragma once

#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tikora {

struct OptionRow;

// Appends the 100 character choices to a prefix or delimiter list and
// selects the first ("None").
void FillCharList(QComboBox* list);

// The frame "Reader response:" with the read-only response box txtResponse.
QGroupBox* ResponseFrame(QWidget* parent, QLineEdit** txtResponse);

// A row's "Send" button; the row's caption is in its tool tip and accessible name.
QPushButton* RowButton(QWidget* parent, const QString& name, const QString& caption);

// A "Set" button of a frame.
QPushButton* SetButton(QWidget* parent, const QString& name);

// The value field of a row: a line edit, or the editable character list.
QWidget* OptionField(QWidget* parent, const OptionRow& row, int maxLength);
// The text of a row's value field.
QString OptionFieldText(const QWidget* field);

// The object name of a row's option button: "opt" and the row's name in
// camel case ("led.power-on.red-on" -> "optLedPowerOnRedOn").
QString OptionButtonName(const QString& rowName);

// Pixels for a classic top edge given in twips (15 twips a pixel).
constexpr int twips(int value)
{
    return value / 15;
}

// A new password typed twice that differs.
inline const QString PasswordsDifferText =
    QStringLiteral("The new password and its repetition differ: type the new password twice alike.");

} // namespace tikora
