// The Send Command window against simulated readers, driven through its controls.
#include "SimRig.h"
#include "options/frmSendCmd.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tikora;
using namespace tikora::test;

namespace {

// Exercises the Send Command window against simulated readers on TCP/IP, RS232 and RS485 by typing
// into and clicking its controls, then checking the response box and the bytes the simulated
// reader received. Each test builds its own SimRig, starts it (RS485 on address 2), and constructs
// the window on that rig's session, so no state carries between tests. bytes() turns small
// integers into raw frame bytes for exact comparisons, and silence() makes a named simulated
// reader stop answering. Cases cover layout, placement in an MDI area, send-and-replace, the
// marker checkbox per interface, the not-connected path and closing mid-exchange.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

void silence(SimRig& rig, const QString& reader)
{
    // Only the silent fault is set; every other Faults field keeps its default.
    readersim::Faults faults;
    faults.silent = true;
    rig.sim().setFaults(reader, faults);
}

} // namespace

class TestFrmSendCmd : public QObject
{
    Q_OBJECT
  private slots:
    void layoutAndControls()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        frmSendCmd window(rig.session());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Send Command"));
        // Controls are found by object name, so renaming one fails this check; the name doubles as
        // the failure message.
        for (const char* name : {"txtMsg", "chkSerialCmd", "txtResponse", "cmdSend", "cmdDelete", "cmdClose"})
            QVERIFY2(window.findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(window.chkSerialCmd->text(), QStringLiteral("Serial Programming Command"));
        // A network reader (WLX 100) takes no serial programming commands.
        QVERIFY(!window.chkSerialCmd->isEnabled());
        QVERIFY(window.txtResponse->isReadOnly());
        QVERIFY(window.txtMsg->hasFocus());
    }

    void opensAtTheLeftEdge()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        auto* window = new frmSendCmd(rig.session());
        QMdiSubWindow* frame = area.addSubWindow(window, frmSendCmd::subWindowFlags());
        frame->move(300, 200);
        window->show();
        // 100 / 15 is integer division, so the frame is expected at (0, 6) regardless of the
        // earlier move to (300, 200).
        QCOMPARE(frame->pos(), QPoint(0, 100 / 15));
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(frame->windowFlags() & Qt::WindowCloseButtonHint);
    }

    void rs232EnterSendsAndReplaces()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        frmSendCmd window(rig.session());
        window.show();
        QVERIFY(window.chkSerialCmd->isEnabled());
        QTest::keyClicks(window.txtMsg, QStringLiteral("V"));
        QTest::keyClick(window.txtMsg, Qt::Key_Return);
        // responseText keeps the reader's CR, while the plain-text box shows it as a line break,
        // as the comparisons below show.
        QCOMPARE(window.responseText(), QStringLiteral("KVT V4.12 STA\r"));
        window.cmdSend->click();
        // Replaced, not appended.
        QCOMPARE(window.responseText(), QStringLiteral("KVT V4.12 STA\r"));
        QCOMPARE(window.txtResponse->toPlainText(), QStringLiteral("KVT V4.12 STA\n"));
        // Enter and the Send click each sent the command once, hence "V\r" twice.
        QTRY_COMPARE(rig.received(), QByteArray("V\rV\r"));

        // A silent reader leaves the box as it was.
        silence(rig, SimRig::readerName());
        window.cmdSend->click();
        QCOMPARE(window.responseText(), QStringLiteral("KVT V4.12 STA\r"));
        // On RS232 a silent reader produces no operator message at all.
        QVERIFY(rig.op().transcript.isEmpty());

        window.chkSerialCmd->setChecked(true);
        window.cmdDelete->click();
        QVERIFY(window.txtMsg->text().isEmpty());
        QVERIFY(window.txtResponse->toPlainText().isEmpty());
        // Delete also unticks the serial-command box, not just the two text fields.
        QVERIFY(!window.chkSerialCmd->isChecked());
    }

    void rs485AddressedWithMarker()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(2));
        frmSendCmd window(rig.session());
        window.show();
        window.txtMsg->setText(QStringLiteral("V"));
        window.chkSerialCmd->setChecked(true);
        window.cmdSend->click();
        // The frame with the marker inside, then the ACK that confirms the answer.
        QTRY_COMPARE(rig.received(), bytes({130, 2, 0, 'V', 3, 6}));
        QVERIFY(!window.responseText().isEmpty());

        silence(rig, SimRig::readerName(2));
        window.chkSerialCmd->setChecked(false);
        window.cmdSend->click();
        // Unticked and silent on RS485, the box shows the no-response text instead of keeping the
        // previous answer, unlike the RS232 case.
        QCOMPARE(window.responseText(), QStringLiteral("Reader did not respond!"));
    }

    void tcpNeverSendsTheMarker()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        rig.ctx().AppSettings.ReaderType = KVT; // even with the box enabled and ticked
        frmSendCmd window(rig.session());
        window.txtMsg->setText(QStringLiteral("V"));
        window.chkSerialCmd->setChecked(true);
        window.cmdSend->click();
        QTRY_COMPARE(rig.received(), QByteArray("V\r"));
        QVERIFY2(window.responseText().contains(QLatin1String("WLX 100")), qPrintable(window.responseText()));
    }

    void notConnected()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        // With NetConnected cleared, the window shows one message, offers network reader selection
        // once and sends nothing.
        rig.ctx().NetConnected = false;
        frmSendCmd window(rig.session());
        window.txtMsg->setText(QStringLiteral("V"));
        window.cmdSend->click();
        QCOMPARE(rig.op().texts(),
                 QStringList{QStringLiteral("Please connect to the reader! Then try again.")});
        QCOMPARE(rig.op().netReaderSelections, 1);
        QCOMPARE(rig.received(), QByteArray());
    }

    // Closing the window while its exchange waits closes it once the exchange returns.
    void closeDuringExchange()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(2));
        silence(rig, SimRig::readerName(2));
        frmSendCmd window(rig.session());
        window.show();
        window.txtMsg->setText(QStringLiteral("V"));
        bool visibleDuring = false;
        // A single-shot timer fires only inside an event loop, so visibleDuring becomes true only
        // if the exchange keeps processing events while it waits for the silent reader; the close
        // must then wait until click returns.
        QTimer::singleShot(50, &window, [&] {
            window.close();
            visibleDuring = window.isVisible() && window.exchangeRunning();
        });
        window.cmdSend->click();
        QVERIFY(visibleDuring);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestFrmSendCmd)
#include "tst_frmsendcmd.moc"
