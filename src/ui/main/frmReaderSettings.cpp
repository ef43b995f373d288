/*
 * Builds a fixed-size window of three radio-button groups (reader type, reader mode, interface)
 * with Save and Close buttons. The constructor copies the stored values from the session's context
 * into m_type, m_mode and m_interface, checks the matching buttons and runs applyAvailability for
 * the stored type. After that, only the click handlers change those pending fields. A type click
 * also re-runs applyAvailability. Save passes the three pending values to SaveReaderSettings and
 * then emits settingsSaved.
 */
#include "ui/main/frmReaderSettings.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "session/ReaderSession.h"
#include "session/ReaderSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Creates a captioned group box with one radio button per caption and stores each button in
// buttons[i]. Each button is named name plus its index, so "optReaderMode" with index 2 gives
// "optReaderMode2". All buttons share the frame as parent, so Qt's auto-exclusive radio buttons
// form one exclusive set, and the frame owns and deletes them.
template <std::size_t N>
QGroupBox* optionFrame(const QString& caption, const QString& name,
                       const std::array<const char*, N>& captions, std::array<QRadioButton*, N>& buttons,
                       QWidget* parent)
{
    auto* frame = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(frame);
    for (std::size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(QString::fromLatin1(captions[i]), frame);
        buttons[i]->setObjectName(name + QString::number(i));
        layout->addWidget(buttons[i]);
    }
    // The frames sit side by side with 2, 4 and 3 buttons, so the stretch keeps the shorter
    // frames' buttons packed at the top.
    layout->addStretch();
    return frame;
}

} // namespace

frmReaderSettings::frmReaderSettings(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    const AppContext& ctx = session.ctx();
    setObjectName(QStringLiteral("frmReaderSettings"));
    setWindowTitle(QStringLiteral("Setup: Reader Settings"));
    setProperty("mdiFixed", true);

    auto* frames = new QHBoxLayout;
    // The template count and the caption list must match the array sizes in the header (2, 4, 3).
    // A button's index is the number that is stored and saved, so "STA" is mode 2.
    frames->addWidget(optionFrame<2>(QStringLiteral("Reader Type"), QStringLiteral("optReaderType"),
                                     {"KVT", " WLX 100"}, optReaderType, this));
    frames->addWidget(optionFrame<4>(QStringLiteral("Reader Mode"), QStringLiteral("optReaderMode"),
                                     {"J", "DC", "STA", "SA"}, optReaderMode, this));
    frames->addWidget(optionFrame<3>(QStringLiteral("Reader Interface"), QStringLiteral("optInterface"),
                                     {"RS232", "RS485", "TCP/IP"}, optInterface, this));

    cmdSave = new QPushButton(QIcon(QStringLiteral(":/icons/save.png")), QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdClose = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(buttons);
    // SetFixedSize pins the window to the layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load: the stored values, then the availability of the stored type.
    m_type = ctx.AppSettings.ReaderType;
    m_mode = ctx.AppSettings.ReaderMode;
    m_interface = ctx.CommSettings.Interface;
    // A stored value outside the button range checks no button, but it stays in the pending field
    // and is saved as it is unless a button is clicked.
    if (m_type >= 0 && m_type < int(optReaderType.size()))
        optReaderType[m_type]->setChecked(true);
    if (m_mode >= 0 && m_mode < int(optReaderMode.size()))
        optReaderMode[m_mode]->setChecked(true);
    if (m_interface >= 0 && m_interface < int(optInterface.size()))
        optInterface[m_interface]->setChecked(true);
    // Runs after the buttons are checked so that the enabled states match the stored type before
    // any click.
    applyAvailability(m_type);

    for (int i = 0; i < int(optReaderType.size()); ++i) {
        // QAbstractButton::clicked is not emitted by the setChecked calls above, so loading does
        // not run these handlers.
        connect(optReaderType[i], &QRadioButton::clicked, this, [this, i] {
            m_type = i;
            applyAvailability(i);
        });
    }
    for (int i = 0; i < int(optReaderMode.size()); ++i)
        connect(optReaderMode[i], &QRadioButton::clicked, this, [this, i] { m_mode = i; });
    for (int i = 0; i < int(optInterface.size()); ++i)
        connect(optInterface[i], &QRadioButton::clicked, this, [this, i] { m_interface = i; });
    connect(cmdSave, &QPushButton::clicked, this, &frmReaderSettings::save);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

frmReaderSettings::~frmReaderSettings() = default;

QString frmReaderSettings::modeCommand(int mode)
{
    // The qualified name reaches the namespace function; an unqualified call here would find this
    // static member and call itself.
    return tikora::modeCommand(mode);
}

// Changes only the DC mode and TCP/IP interface buttons, as modeOffered and interfaceOffered
// decide for the type. m_mode and m_interface are left as they are, so a value not offered for the
// new type can still be saved.
void frmReaderSettings::applyAvailability(int type)
{
    // A disabled button that is selected stays selected.
    optReaderMode[ModeDC]->setEnabled(modeOffered(type, ModeDC));
    optInterface[TcpIp]->setEnabled(interfaceOffered(type, TcpIp));
}

void frmReaderSettings::save()
{
    // The pending values go in the order type, mode, interface, and the signal is emitted only
    // after the save call has returned.
    SaveReaderSettings(m_session, {m_type, m_mode, m_interface});
    emit settingsSaved();
}

} // namespace tikora
