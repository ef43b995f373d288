#include "ui/main/frmReaderSettings.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/Settings.h"
#include "link/LineLock.h"
#include "protocol/Commands.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tikora {

namespace {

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
    layout->addStretch();
    return frame;
}

} // namespace

frmReaderSettings::frmReaderSettings(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmReaderSettings"));
    setWindowTitle(QStringLiteral("Setup: Reader Settings"));
    setProperty("mdiFixed", true);

    auto* frames = new QHBoxLayout;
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
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load: the stored values, then the availability of the stored type.
    m_type = m_ctx.AppSettings.ReaderType;
    m_mode = m_ctx.AppSettings.ReaderMode;
    m_interface = m_ctx.CommSettings.Interface;
    if (m_type >= 0 && m_type < int(optReaderType.size()))
        optReaderType[m_type]->setChecked(true);
    if (m_mode >= 0 && m_mode < int(optReaderMode.size()))
        optReaderMode[m_mode]->setChecked(true);
    if (m_interface >= 0 && m_interface < int(optInterface.size()))
        optInterface[m_interface]->setChecked(true);
    applyAvailability(m_type);

    for (int i = 0; i < int(optReaderType.size()); ++i) {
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
    switch (mode) {
    case ModeJ:
        return QStringLiteral("|1");
    case ModeSTA:
        return QStringLiteral("|4");
    case ModeSA:
        return QStringLiteral("|3");
    default:
        return {};
    }
}

void frmReaderSettings::applyAvailability(int type)
{
    // A disabled button that is selected stays selected.
    optReaderMode[ModeDC]->setEnabled(type != WLX100);
    optInterface[TcpIp]->setEnabled(type == WLX100);
}

void frmReaderSettings::save()
{
    if (m_type != m_ctx.AppSettings.ReaderType) {
        m_ctx.AppSettings.ReaderType = qint16(m_type);
        PutSetting(m_ctx, setting::Application, QStringLiteral("Type"), m_type);
    }
    if (m_mode != m_ctx.AppSettings.ReaderMode) {
        m_ctx.AppSettings.ReaderMode = qint16(m_mode);
        PutSetting(m_ctx, setting::Application, QStringLiteral("Mode"), m_mode);
    }
    if (m_interface != m_ctx.CommSettings.Interface) {
        m_ctx.CommSettings.Interface = qint16(m_interface);
        PutSetting(m_ctx, setting::Communication, QStringLiteral("Interface"), m_interface);
    }
    sendModeCommand();
    LoadSettings(m_ctx);
    emit settingsSaved();
}

void frmReaderSettings::sendModeCommand()
{
    // Every Save tells the reader its mode, on the interface now stored,
    // without the NUL prefix; the answer is not shown.
    const LineLock lock(m_ctx);
    if (!lock) {
        TellLineBusy(m_ctx);
        return;
    }
    SendOptionCommand(m_ctx, modeCommand(m_ctx.AppSettings.ReaderMode), false);
}

} // namespace tikora
