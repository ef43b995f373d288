/*
 * Builds and runs the Application Settings form: a data-source combo above two tabs, one for where
 * data is read from and one for where polled data is written, with Save and Close below. Choosing
 * an entry in the combo enables either the companion-database controls or the text-file controls
 * and refills them from the settings held in AppContext. Save compares each control with the value
 * held in AppContext and passes only changed ones to ChangeSetting under the Application section,
 * showing a message and skipping any path that does not exist. Only the group for the chosen
 * source is saved.
 */
#include "attendance/frmAppSettings.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <class W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// SQLite files are what a companion database is here; a server is typed as
// its postgresql:// address.
const QString CompanionFileFilter =
    QStringLiteral("Database Files (*.db *.sqlite *.sqlite3 *.mdb);;All Files (*)");
// File dialog filter for the three text source files; the final entry lets any file be picked.
const QString TextSourceFilter =
    QStringLiteral("Text Files (*.TXT *.txt);;Log Files (*.LOG *.log);;Data Files (*.dat);;All Files (*)");

bool isCompanionLocation(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace

frmAppSettings::frmAppSettings(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmAppSettings"));
    setWindowTitle(QStringLiteral("Application Settings"));
    // Clears only the minimize and maximize hints; the size itself is fixed by the layout's
    // SetFixedSize further down.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // In the main window: a fixed border like the other settings windows.
    setProperty("mdiFixed", true);

    Label3 = named(new QLabel(QStringLiteral("Application Name:"), this), QStringLiteral("Label3"));
    cboDataSource = named(new QComboBox(this), QStringLiteral("cboDataSource"));
    cboDataSource->setEditable(false);
    Label3->setBuddy(cboDataSource);
    SSTab1 = named(new QTabWidget(this), QStringLiteral("SSTab1"));

    // Tab "Data Source".
    auto* sourceTab = new QWidget;
    fraVarkelSource = named(new QGroupBox(QStringLiteral("Varkel Data Source"), sourceTab),
                            QStringLiteral("fraVarkelSource"));
    lblVarkelSource =
        named(new QLabel(QStringLiteral("Data File:"), fraVarkelSource), QStringLiteral("lblVarkelSource"));
    txtVarkelDataFile = named(new QPlainTextEdit(fraVarkelSource), QStringLiteral("txtVarkelDataFile"));
    // A path holds no tab: Tab moves on to the next control.
    txtVarkelDataFile->setTabChangesFocus(true);
    // Fixed at three line spacings plus 12 pixels, so a long path or server address shows wrapped
    // over up to three lines.
    txtVarkelDataFile->setFixedHeight(txtVarkelDataFile->fontMetrics().lineSpacing() * 3 + 12);
    txtVarkelDataFile->setToolTip(
        QStringLiteral("An SQLite file, or a server as postgresql://user@host:port/database"));
    cmdVarkelSourceBrowse = named(new QPushButton(QStringLiteral("..."), fraVarkelSource),
                                  QStringLiteral("cmdVarkelSourceBrowse"));
    auto* varkel = new QGridLayout(fraVarkelSource);
    varkel->addWidget(lblVarkelSource, 0, 0, Qt::AlignTop);
    varkel->addWidget(txtVarkelDataFile, 0, 1);
    varkel->addWidget(cmdVarkelSourceBrowse, 0, 2, Qt::AlignTop);

    fraTextSource =
        named(new QGroupBox(QStringLiteral("Text Files Source"), sourceTab), QStringLiteral("fraTextSource"));
    auto* text = new QGridLayout(fraTextSource);
    // Index 0, 1 and 2 are the employee, schedule and department files throughout the form; save's
    // messages and the TextSourceFile1..3 keys follow the same order.
    static const char* const labels[] = {"Employee File:", "Schedule File:", "Department File:"};
    for (int i = 0; i < 3; ++i) {
        // Object names run 1 to 3 while the arrays run 0 to 2.
        const QString n = QString::number(i + 1);
        lblTextFileSource[i] = named(new QLabel(QLatin1String(labels[i]), fraTextSource),
                                     QStringLiteral("lblTextFileSource") + n);
        txtTextFileSource[i] = named(new QLineEdit(fraTextSource), QStringLiteral("txtTextFileSource") + n);
        txtTextFileSource[i]->setMinimumWidth(300);
        lblTextFileSource[i]->setBuddy(txtTextFileSource[i]);
        cmdTextFileSourceBrowse[i] = named(new QPushButton(QStringLiteral("..."), fraTextSource),
                                           QStringLiteral("cmdTextFileSourceBrowse") + n);
        text->addWidget(lblTextFileSource[i], i, 0);
        text->addWidget(txtTextFileSource[i], i, 1);
        text->addWidget(cmdTextFileSourceBrowse[i], i, 2);
        // i is captured by value, so each button opens the dialog for its own row.
        connect(cmdTextFileSourceBrowse[i], &QPushButton::clicked, this, [this, i] { browseTextFile(i); });
    }
    auto* sourceLayout = new QVBoxLayout(sourceTab);
    sourceLayout->addWidget(fraVarkelSource);
    sourceLayout->addWidget(fraTextSource);
    sourceLayout->addStretch();
    SSTab1->addTab(sourceTab, QStringLiteral("Data Source"));

    // Tab " Data Destination".
    auto* destinationTab = new QWidget;
    auto* software = named(new QGroupBox(QStringLiteral("Varkel Software"), destinationTab),
                           QStringLiteral("fraVarkelSoftware"));
    chkAutoImport = named(new QCheckBox(QStringLiteral("Save reader data in database"), software),
                          QStringLiteral("chkAutoImport"));
    (new QVBoxLayout(software))->addWidget(chkAutoImport);
    auto* files =
        named(new QGroupBox(QStringLiteral("Text Files"), destinationTab), QStringLiteral("fraTextFiles"));
    lblTextFileDate =
        named(new QLabel(QStringLiteral("Date Format:"), files), QStringLiteral("lblTextFileDate"));
    optTextFileDate[0] = named(new QRadioButton(QStringLiteral("American Date (mm/dd/yy)"), files),
                               QStringLiteral("optTextFileDate0"));
    optTextFileDate[1] = named(new QRadioButton(QStringLiteral("European Date (dd/mm/yy)"), files),
                               QStringLiteral("optTextFileDate1"));
    // A default so one of the two is checked from the start; dataSourceChosen resets it from the
    // stored format when the text source is chosen.
    optTextFileDate[0]->setChecked(true);
    lblTextFileDestination =
        named(new QLabel(QStringLiteral("Save data files in the following folder:"), files),
              QStringLiteral("lblTextFileDestination"));
    txtTextFileDestination = named(new QLineEdit(files), QStringLiteral("txtTextFileDestination"));
    cmdTextFileDestinationBrowse =
        named(new QPushButton(QStringLiteral("..."), files), QStringLiteral("cmdTextFileDestinationBrowse"));
    auto* filesLayout = new QGridLayout(files);
    filesLayout->addWidget(lblTextFileDate, 0, 0);
    filesLayout->addWidget(optTextFileDate[0], 0, 1, 1, 2);
    filesLayout->addWidget(optTextFileDate[1], 1, 1, 1, 2);
    filesLayout->addWidget(lblTextFileDestination, 2, 0, 1, 3);
    filesLayout->addWidget(txtTextFileDestination, 3, 0, 1, 2);
    filesLayout->addWidget(cmdTextFileDestinationBrowse, 3, 2);
    auto* destinationLayout = new QVBoxLayout(destinationTab);
    destinationLayout->addWidget(software);
    destinationLayout->addWidget(files);
    destinationLayout->addStretch();
    SSTab1->addTab(destinationTab, QStringLiteral(" Data Destination"));

    cmdSave = named(new QPushButton(QIcon(QStringLiteral(":/icons/save.png")), QStringLiteral("Save"), this),
                    QStringLiteral("cmdSave"));
    cmdClose =
        named(new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this),
              QStringLiteral("cmdClose"));

    auto* top = new QHBoxLayout;
    top->addWidget(Label3);
    top->addWidget(cboDataSource, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    // The window takes the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Every push button whose text is "..." is a browse button and gets the same narrow width;
    // this runs after all buttons exist, so a browse button created later in the constructor would
    // be missed.
    for (QPushButton* browse : findChildren<QPushButton*>()) {
        if (browse->text() == QLatin1String("..."))
            browse->setFixedWidth(32);
    }

    connect(cmdVarkelSourceBrowse, &QPushButton::clicked, this, &frmAppSettings::browseDataFile);
    connect(cmdTextFileDestinationBrowse, &QPushButton::clicked, this, &frmAppSettings::browseDestination);
    for (int i = 0; i < 2; ++i) {
        // m_dateFormat follows only user clicks (0 American, 1 European); setChecked in
        // dataSourceChosen does not emit clicked, so loading never changes it.
        connect(optTextFileDate[i], &QRadioButton::clicked, this, [this, i] { m_dateFormat = i; });
    }
    connect(cmdSave, &QPushButton::clicked, this, &frmAppSettings::save);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    // Load.
    cboDataSource->addItems({DataSourceGardo, DataSourcePelto, DataSourceText});
    // Any stored format other than 0 counts as European (1), the same rule save uses when it
    // compares.
    m_dateFormat = ctx.TextFileSettings.DateFormat == 0 ? 0 : 1;
    // Connected after the items are added, so filling the empty combo, which selects index 0, does
    // not run dataSourceChosen early.
    connect(cboDataSource, &QComboBox::currentIndexChanged, this, &frmAppSettings::dataSourceChosen);
    const int index = cboDataSource->findText(ctx.AppSettings.DataSource);
    // Going through -1 makes the next call emit currentIndexChanged even when the wanted index is
    // the 0 addItems left selected, so the controls are enabled and filled once; a stored source
    // not in the list falls back to index 2, the text-file source.
    cboDataSource->setCurrentIndex(-1);
    cboDataSource->setCurrentIndex(index < 0 ? 2 : index);
}

frmAppSettings::~frmAppSettings() = default;

void frmAppSettings::dataSourceChosen()
{
    // The -1 step in the constructor lands here; with no item there is nothing to enable or fill.
    if (cboDataSource->currentIndex() < 0)
        return;
    // Every entry except the text-file one is a companion product, so Gardo and Pelto share the
    // same controls.
    const bool companion = cboDataSource->currentText() != DataSourceText;
    for (QWidget* w : {static_cast<QWidget*>(lblVarkelSource), static_cast<QWidget*>(txtVarkelDataFile),
                       static_cast<QWidget*>(cmdVarkelSourceBrowse), static_cast<QWidget*>(chkAutoImport)})
        w->setEnabled(companion);
    for (int i = 0; i < 3; ++i) {
        lblTextFileSource[i]->setEnabled(!companion);
        txtTextFileSource[i]->setEnabled(!companion);
        cmdTextFileSourceBrowse[i]->setEnabled(!companion);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(lblTextFileDestination), static_cast<QWidget*>(txtTextFileDestination),
          static_cast<QWidget*>(cmdTextFileDestinationBrowse), static_cast<QWidget*>(optTextFileDate[0]),
          static_cast<QWidget*>(optTextFileDate[1])})
        w->setEnabled(!companion);
    // Only the chosen group is refilled from AppContext, so switching sources drops unsaved edits
    // in the controls just enabled; the other group keeps whatever it showed.
    if (companion) {
        chkAutoImport->setChecked(m_ctx.DatabaseSettings.AutoImport);
        txtVarkelDataFile->setPlainText(m_ctx.DatabaseSettings.DataFile);
    } else {
        for (int i = 0; i < 3; ++i)
            txtTextFileSource[i]->setText(m_ctx.TextFileSettings.TextSourceFile[i]);
        txtTextFileDestination->setText(m_ctx.TextFileSettings.TextDestination);
        optTextFileDate[m_ctx.TextFileSettings.DateFormat == 0 ? 0 : 1]->setChecked(true);
    }
}

void frmAppSettings::browseDataFile()
{
    const QString path = m_ctx.op.chooseFile({FileRequest::Kind::Open, QStringLiteral("Find Data Source"),
                                              m_ctx.ProgramFolder, CompanionFileFilter});
    // An empty result leaves the field as it was; a picked path is stored with the platform's
    // separators.
    if (!path.isEmpty())
        txtVarkelDataFile->setPlainText(QDir::toNativeSeparators(path));
}

void frmAppSettings::browseTextFile(int n)
{
    // Same dialog and starting folder as the data-file browse, with the text filter; n selects
    // which of the three rows receives the path.
    const QString path = m_ctx.op.chooseFile(
        {FileRequest::Kind::Open, QStringLiteral("Find Data Source"), m_ctx.ProgramFolder, TextSourceFilter});
    if (!path.isEmpty())
        txtTextFileSource[n]->setText(QDir::toNativeSeparators(path));
}

void frmAppSettings::browseDestination()
{
    // A folder request opens at the folder already typed, not at the program folder.
    const QString folder =
        m_ctx.op.chooseFile({FileRequest::Kind::Folder, QStringLiteral("Destination Folder"),
                             txtTextFileDestination->text(), QString()});
    if (!folder.isEmpty())
        txtTextFileDestination->setText(QDir::toNativeSeparators(folder));
}

void frmAppSettings::save()
{
    const QString app = setting::Application;
    const QString source = cboDataSource->currentText();
    // The source is written first and on its own; the file checks below cannot hold it back, so a
    // new source can be saved together with an old or rejected data file.
    if (source != m_ctx.AppSettings.DataSource) {
        ChangeSetting(m_ctx, app, QStringLiteral("Data Source"), source);
    }
    // For a companion source only the data file and Auto Import are compared; the early return
    // below leaves every text-file field unsaved.
    if (source != DataSourceText) {
        const QString file = txtVarkelDataFile->toPlainText().trimmed();
        // An unchanged entry is not checked again, so a stored path that has since vanished raises
        // no message.
        if (file != m_ctx.DatabaseSettings.DataFile) {
            // A server address names no file: it is checked when it is opened.
            if (QFileInfo(file).isFile() || isCompanionLocation(file)) {
                ChangeSetting(m_ctx, app, QStringLiteral("Data File"), file);
            } else {
                // A rejected path is not written, yet the form stays open with the typed text and
                // Auto Import is still compared and saved.
                m_ctx.op.inform(QStringLiteral("File does not exist!"));
            }
        }
        const bool autoImport = chkAutoImport->isChecked();
        if (autoImport != m_ctx.DatabaseSettings.AutoImport) {
            // Stored as the text 1 or 0.
            ChangeSetting(m_ctx, app, QStringLiteral("Auto Import"),
                          autoImport ? QStringLiteral("1") : QStringLiteral("0"));
        }
        return;
    }
    // Messages in the same 0..2 order as the text-source rows.
    static const char* const missing[] = {"Employee file does not exist!", "Schedule file does not exist!",
                                          "Department file does not exist!"};
    for (int i = 0; i < 3; ++i) {
        const QString file = txtTextFileSource[i]->text().trimmed();
        // Unchanged rows are skipped without a check; a cleared row is compared as an empty string
        // and, since an empty path is no file, gets the missing-file message instead of being
        // stored.
        if (file == m_ctx.TextFileSettings.TextSourceFile[i])
            continue;
        if (QFileInfo(file).isFile()) {
            // Keys TextSourceFile1 to TextSourceFile3 for rows 0 to 2.
            ChangeSetting(m_ctx, app, QStringLiteral("TextSourceFile%1").arg(i + 1), file);
        } else {
            m_ctx.op.inform(QLatin1String(missing[i]));
        }
    }
    const QString folder = txtTextFileDestination->text().trimmed();
    if (folder != m_ctx.TextFileSettings.TextDestination) {
        // Only an existing directory is stored; a path naming a file gets the same message as a
        // missing one.
        if (QFileInfo(folder).isDir()) {
            ChangeSetting(m_ctx, app, QStringLiteral("TextDestination"), folder);
        } else {
            m_ctx.op.inform(QStringLiteral("The destination folder does not exist!"));
        }
    }
    // Compared as the constructor normalizes it. Example: stored 2 with European chosen gives 1 ==
    // 1 and nothing is written; with American chosen, 0 is written.
    if (m_dateFormat != (m_ctx.TextFileSettings.DateFormat == 0 ? 0 : 1)) {
        ChangeSetting(m_ctx, app, QStringLiteral("DateFormat"), QString::number(m_dateFormat));
    }
}

} // namespace tikora
