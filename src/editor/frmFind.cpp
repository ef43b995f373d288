/*
 * The Find Text dialog, which works on the EditorState shared with the editor and so outlives the
 * dialog. The constructor shows the given text and sets the case box and direction buttons from
 * the state. Clicking the case box or a direction button writes it into the state at once. The
 * search text reaches the state only on Find or Cancel, while any edit to it sets FindTextChanged.
 * Find stores the text and then calls the editor's findNext callback, and the dialog stays open.
 */
#include "editor/frmFind.h"

#include "editor/Editor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tikora {

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// These buttons show only an icon, so the tooltip text also serves as the accessible name.
QPushButton* pictureButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* button = named(new QPushButton(parent), name);
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The hints give only a title bar and a close box.
frmFind::frmFind(EditorState& state, const QString& text, std::function<void()> findNext, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_findNext(std::move(findNext))
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find Text"));

    Label1 = named(new QLabel(QStringLiteral("Fi&nd What:"), this), "Label1");
    txtFind = named(new QLineEdit(this), "txtFind");
    txtFind->setToolTip(QStringLiteral("Text to Find"));
    // The buddy lets Alt+N in the label move the focus to the text field.
    Label1->setBuddy(txtFind);
    chkCase = named(new QCheckBox(QStringLiteral("Match &Case"), this), "chkCase");
    chkCase->setToolTip(QStringLiteral("Case Sensitivity"));
    fraDirection = named(new QGroupBox(QStringLiteral("Direction"), this), "fraDirection");
    optDirection1 = named(new QRadioButton(QStringLiteral("&Down"), fraDirection), "optDirection1");
    optDirection1->setToolTip(QStringLiteral("Search to End of Document"));
    optDirection0 = named(new QRadioButton(QStringLiteral("&Up"), fraDirection), "optDirection0");
    optDirection0->setToolTip(QStringLiteral("Search to Beginning of Document"));
    cmdFind = pictureButton(this, "cmdFind", "find", QStringLiteral("Find Next"));
    cmdCancel = pictureButton(this, "cmdCancel", "close", QStringLiteral("Cancel"));
    // As the default button, Find responds to Enter in the text field.
    cmdFind->setDefault(true);

    auto* directions = new QHBoxLayout(fraDirection);
    directions->addWidget(optDirection1);
    directions->addWidget(optDirection0);
    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(txtFind, 0, 1, 1, 2);
    fields->addWidget(chkCase, 1, 0, 1, 2, Qt::AlignBottom);
    fields->addWidget(fraDirection, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    txtFind->setMinimumWidth(220);

    txtFind->setText(text);
    // Only the value 1 checks the box; any other value leaves case ignored.
    chkCase->setChecked(m_state.FindMatchCase == 1);
    (m_state.FindDirection == 1 ? optDirection1 : optDirection0)->setChecked(true);
    // Find stays disabled while the text is empty, so an empty search is never started from here.
    cmdFind->setEnabled(!text.isEmpty());
    // The offered text counts as changed, just as if it had been typed.
    m_state.FindTextChanged = true;
    // The whole text is selected so that typing replaces it.
    txtFind->selectAll();

    connect(txtFind, &QLineEdit::textChanged, this, [this](const QString& now) {
        cmdFind->setEnabled(!now.isEmpty());
        m_state.FindTextChanged = true;
    });
    // clicked fires only on user action, never on setChecked(), so the state changes only when the
    // operator clicks.
    connect(chkCase, &QCheckBox::clicked, this, [this](bool on) { m_state.FindMatchCase = on ? 1 : 0; });
    connect(optDirection1, &QRadioButton::clicked, this, [this] { m_state.FindDirection = 1; });
    connect(optDirection0, &QRadioButton::clicked, this, [this] { m_state.FindDirection = 0; });
    connect(cmdFind, &QPushButton::clicked, this, [this] {
        // The state is updated first so that the search uses the text now in the field.
        m_state.FindText = txtFind->text();
        if (m_findNext)
            m_findNext();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &frmFind::reject);

    adjustSize();
    // The size is fixed at the laid-out size, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

// Direction is already stored on each click, so only the text and the case are saved here.
void frmFind::reject()
{
    m_state.FindText = txtFind->text();
    m_state.FindMatchCase = chkCase->isChecked() ? 1 : 0;
    QDialog::reject();
}

} // namespace tikora
