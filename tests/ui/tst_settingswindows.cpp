// The two settings windows: Poll/Delay parameters and Reader Settings.
#include "MainFixture.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "readersim/SimulatorThread.h"
#include "ui/main/frmCommProp.h"
#include "ui/main/frmReaderSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

// Each slot builds its own MainFixture, so the settings rows and the shared context start from the
// fixture's defaults every time and nothing carries over from one slot to the next.
class TestSettingsWindows : public QObject
{
    Q_OBJECT
  private slots:
    void commPropShowsTheCurrentValues()
    {
        MainFixture f;
        frmCommProp w(f.ctx());
        QCOMPARE(w.windowTitle(), QStringLiteral("Communication Settings"));
        // With the fixture's defaults both poll boxes read 100, which the five-position mask shows
        // zero-padded as 00100.
        QCOMPARE(w.mskPollingDelay->text(), QStringLiteral("00100"));
        QCOMPARE(w.mskPollingTimeOut->text(), QStringLiteral("00100"));
        // The speed list holds 1 to 50, so item i reads i+1 and the default speed 5 sits at index
        // 4.
        QCOMPARE(w.cboMachineSpeed->count(), 50);
        QCOMPARE(w.cboMachineSpeed->itemText(0), QStringLiteral("1"));
        QCOMPARE(w.cboMachineSpeed->itemText(49), QStringLiteral("50"));
        QCOMPARE(w.cboMachineSpeed->currentText(), QStringLiteral("5"));
        // Five digit positions, empty ones shown as "_".
        w.mskPollingDelay->clear();
        QCOMPARE(w.mskPollingDelay->displayText(), QStringLiteral("_____"));
    }

    // Each row gives the texts typed into the two boxes, the speed index picked, the exact rows
    // Save should add to the registry, how many operator messages appear and the PollDelay held
    // afterwards.
    void commPropSave_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<int>("speedIndex");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("delayAfter");
        QTest::newRow("unchanged writes nothing") << "00100"
                                                  << "00100" << 4 << QStringList() << 0 << 100;
        QTest::newRow("delay only") << "00250"
                                    << "00100" << 4 << QStringList{"Communication/PollDelay=250"} << 0 << 250;
        QTest::newRow("all three") << "00007"
                                   << "02000" << 49
                                   << QStringList{"Communication/MachineSpeed=50",
                                                  "Communication/PollDelay=7",
                                                  "Communication/PollTimeOut=2000"}
                                   << 0 << 7;
        // 40000 is above 32767, so the delay is refused with one warning and stays 100. The
        // changed timeout 300 in the same Save is still written.
        QTest::newRow("beyond 16 bits is refused")
            << "40000"
            << "00300" << 4 << QStringList{"Communication/PollTimeOut=300"} << 1 << 100;
        QTest::newRow("16-bit limit")
            << "32767"
            << "00100" << 4 << QStringList{"Communication/PollDelay=32767"} << 0 << 32767;
        // A blank timeout would miss every answer: refused, the old value kept.
        QTest::newRow("blank timeout is refused")
            << "00250"
            << "_____" << 4 << QStringList{"Communication/PollDelay=250"} << 1 << 250;
        // A mask left all underscores is read as 0 and stored, with no message.
        QTest::newRow("blank delay is no pause")
            << "_____"
            << "00100" << 4 << QStringList{"Communication/PollDelay=0"} << 0 << 0;
        // Only the filled positions count, so "12___" becomes 12, not 12000.
        QTest::newRow("partly typed box")
            << "12___"
            << "00100" << 4 << QStringList{"Communication/PollDelay=12"} << 0 << 12;
    }

    void commPropSave()
    {
        QFETCH(QString, delay);
        QFETCH(QString, timeout);
        QFETCH(int, speedIndex);
        QFETCH(QStringList, written);
        QFETCH(int, messages);
        QFETCH(int, delayAfter);
        MainFixture f;
        // Rows present before the window opens are later removed one by one from the list taken
        // after Save. What remains is only rows that are new or whose text changed; a rewrite to
        // the same value leaves nothing behind.
        const QStringList before = registryRows(f.ctx());
        frmCommProp w(f.ctx());
        w.mskPollingDelay->setText(delay);
        w.mskPollingTimeOut->setText(timeout);
        w.cboMachineSpeed->setCurrentIndex(speedIndex);
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QStringList added = registryRows(f.ctx());
        for (const QString& row : before)
            added.removeOne(row);
        QCOMPARE(added, written);
        // The fixture's operator transcript records every message box. A refused value produces
        // exactly one, with a warning icon.
        QCOMPARE(f.home.op.transcript.size(), messages);
        if (messages)
            QCOMPARE(f.home.op.last().icon, Icon::Warning);
        // The shared record follows what was stored; a refused value keeps the old one.
        QCOMPARE(f.ctx().CommSettings.PollDelay, delayAfter);
        // The timeout expectation follows the typed text: all underscores means the refused blank
        // keeps the fixture's 100; otherwise it is the number in the box, e.g. "02000" gives 2000.
        const bool timeoutBlank = QString(timeout).remove(QLatin1Char('_')).isEmpty();
        QCOMPARE(f.ctx().CommSettings.PollTimeOut, timeoutBlank ? 100 : QStringView(timeout).toInt());
        // Index i stores speed i+1, e.g. index 49 gives 50.
        QCOMPARE(f.ctx().CommSettings.MachineSpeed, speedIndex + 1);
    }

    // Stored values the window cannot show as they are survive a Save that
    // does not touch them.
    void commPropOutOfRangeValuesAreKept()
    {
        // The stored speed 80 is outside the 1 to 50 list, and the delay is negative.
        MainFixture f({{"Communication", "MachineSpeed", "80"}, {"Communication", "PollDelay", "-5"}});
        QCOMPARE(f.ctx().CommSettings.MachineSpeed, 80);
        frmCommProp w(f.ctx());
        QCOMPARE(w.cboMachineSpeed->currentText(), QStringLiteral("80"));
        // The mask can only show -5 as 00000. The Save that follows must still write no row, so
        // the displayed value never overwrites the stored one.
        QCOMPARE(w.mskPollingDelay->text(), QStringLiteral("00000"));
        const QStringList before = registryRows(f.ctx());
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QCOMPARE(registryRows(f.ctx()), before);
        // Changing only the speed writes only the speed; the record keeps PollDelay at -5 until a
        // delay is actually typed.
        w.cboMachineSpeed->setCurrentIndex(w.cboMachineSpeed->findText(QStringLiteral("12")));
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QVERIFY(registryRows(f.ctx()).contains(QStringLiteral("Communication/MachineSpeed=12")));
        QCOMPARE(f.ctx().CommSettings.MachineSpeed, 12);
        QCOMPARE(f.ctx().CommSettings.PollDelay, -5);
        w.mskPollingDelay->setText(QStringLiteral("00020"));
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QCOMPARE(f.ctx().CommSettings.PollDelay, 20);
    }

    void readerSettingsAvailability()
    {
        // optReaderType[1] is WLX 100, and optInterface[2] is the TCP/IP choice that KVT lacks.
        MainFixture f; // KVT, STA, RS232
        frmReaderSettings w(f.session());
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Setup: Reader Settings"));
        QCOMPARE(w.optReaderType[1]->text(), QStringLiteral(" WLX 100"));
        // Each radio button's object name is its array name followed by its index.
        QCOMPARE(w.findChild<QRadioButton*>("optReaderMode2"), w.optReaderMode[2]);
        QVERIFY(w.optReaderType[0]->isChecked());
        QVERIFY(w.optReaderMode[2]->isChecked());
        QVERIFY(w.optInterface[0]->isChecked());
        QVERIFY(!w.optInterface[2]->isEnabled()); // KVT: no TCP/IP
        QVERIFY(w.optReaderMode[1]->isEnabled());

        // Clicking a type only changes the pending type. The enabled state of the mode and
        // interface buttons follows it, and clicking back restores the first state.
        QTest::mouseClick(w.optReaderType[1], Qt::LeftButton);
        QCOMPARE(w.pendingType(), 1);
        QVERIFY(!w.optReaderMode[1]->isEnabled()); // WLX 100: no DC
        QVERIFY(w.optInterface[2]->isEnabled());
        QTest::mouseClick(w.optReaderType[0], Qt::LeftButton);
        QVERIFY(w.optReaderMode[1]->isEnabled());
        QVERIFY(!w.optInterface[2]->isEnabled());
    }

    void readerSettingsDisabledSelectionStays()
    {
        // The stored mode stays checked and pending even though its button is disabled for this
        // type, so opening the window does not change the mode by itself.
        MainFixture f({{"Application", "Mode", "1"}, {"Application", "Type", "1"}}); // DC with WLX 100
        frmReaderSettings w(f.session());
        QVERIFY(!w.optReaderMode[1]->isEnabled());
        QVERIFY(w.optReaderMode[1]->isChecked());
        QCOMPARE(w.pendingMode(), 1);
    }

    void modeCommands()
    {
        // modeCommand is static and needs no window. For DC it returns an empty string.
        QCOMPARE(frmReaderSettings::modeCommand(ModeJ), QStringLiteral("|1"));
        QCOMPARE(frmReaderSettings::modeCommand(ModeDC), QString());
        QCOMPARE(frmReaderSettings::modeCommand(ModeSTA), QStringLiteral("|4"));
        QCOMPARE(frmReaderSettings::modeCommand(ModeSA), QStringLiteral("|3"));
    }

    // Save on a real line: the changed values are stored, the mode command
    // reaches the reader, the settings are reloaded and the main window's
    // menus follow.
    void readerSettingsSaveTellsTheReader()
    {
        MainFixture f;
        // The simulator runs on its own thread. addFrontReader returns a non-empty result once the
        // fixture's front reader is attached to it.
        readersim::SimulatorThread sim;
        sim.start();
        QVERIFY(!addFrontReader(f, sim).isEmpty());

        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Opening through the menu item is what places the window inside an MDI sub-window,
        // checked just below.
        f.window->item("mnuSetupReaderSettings")->trigger();
        auto* w = f.window->findChild<frmReaderSettings*>();
        QVERIFY(w);
        QVERIFY(w->parentWidget()->inherits("QMdiSubWindow"));
        const QStringList before = registryRows(f.ctx());
        // Only the mode changes, so Application/Mode=0 must be the single added row.
        w->optReaderMode[0]->click(); // J
        QCOMPARE(w->pendingMode(), 0);
        w->cmdSave->click();

        QStringList added = registryRows(f.ctx());
        for (const QString& row : before)
            added.removeOne(row);
        QCOMPARE(added, QStringList{"Application/Mode=0"});
        // pumpUntil runs the event loop for up to 5000 ms until the simulated line has received
        // modeCommand(ModeJ) followed by a carriage return.
        QVERIFY(pumpUntil(
            [&] { return sim.simulator()->bytesReceived(QStringLiteral("line")).contains("|1\r"); }, 5000));
        QCOMPARE(f.ctx().AppSettings.ReaderMode, ModeJ);
        QVERIFY(!f.window->item("mnuCmdSetTime")->isVisible()); // menu rules applied
        // After the reload the port panel still reports the line as open.
        QCOMPARE(f.window->statusPanel("Port")->text(), QStringLiteral("Port: 2 - OPEN "));
        QVERIFY(w->isVisible()); // the window stays open
        QVERIFY(f.home.op.transcript.isEmpty());
    }

    // Nothing changed: nothing written, the command is still sent and every
    // setting reloaded.
    void readerSettingsUnchangedSaveReloads()
    {
        // The fixture is seeded with an Interface and Type setting under which, per the comment
        // below, the reader is reached over TCP/IP.
        MainFixture f({{"Communication", "Interface", "2"}, {"Application", "Type", "1"}});
        frmReaderSettings w(f.session());
        QSignalSpy saved(&w, &frmReaderSettings::settingsSaved);
        // PollDelay is changed in the store behind the window's back. It reaching CommSettings
        // below shows that Save reloads every setting, not only what the window edits.
        QVERIFY(f.ctx().SettingsDb.put("Communication", "PollDelay", "345") == std::nullopt);
        const QStringList before = registryRows(f.ctx());
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QCOMPARE(registryRows(f.ctx()), before);
        QCOMPARE(f.ctx().CommSettings.PollDelay, 345);
        QCOMPARE(saved.count(), 1);
        // On TCP/IP without a connection the operator is told to connect.
        QCOMPARE(f.home.op.texts(), QStringList{"Please connect to the reader! Then try again."});
        // netReaderSelections counts how often the operator was sent to pick a network reader.
        QCOMPARE(f.home.op.netReaderSelections, 1);
    }
};

// QTEST_MAIN creates the application object and runs every private slot. Each _data slot feeds its
// rows to the slot of the same name.
QTEST_MAIN(TestSettingsWindows)
#include "tst_settingswindows.moc"
