// The reader configuration windows against simulated readers, driven through
// their controls: what reaches the reader (its state and the bytes on the
// line), what the response box shows, and the values refused before sending.
#include "SimRig.h"
#include "core/ControlChars.h"
#include "core/Settings.h"
#include "link/LogFiles.h"
#include "options/DCPassword.h"
#include "options/OptionTabsWindow.h"
#include "options/OptionWidgets.h"
#include "options/frmDCSetPassword.h"
#include "options/frmJProp.h"
#include "options/frmNetSettings.h"
#include "options/frmSTAProgram.h"
#include "options/frmSendCmd.h"
#include "options/frmSetTime.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

QString option(SimRig& rig, const QString& key, int address = -1)
{
    return rig.sim().readerState(SimRig::readerName(address)).options.value(key);
}

void type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

void setList(QComboBox* list, const QString& text)
{
    list->setEditText(text);
}

// Nothing reaches the line within a short wait (the simulator reads on its own thread).
bool nothingSent(SimRig& rig)
{
    QTest::qWait(150);
    return rig.received().isEmpty();
}

} // namespace

class TestOptionWindows : public QObject
{
    Q_OBJECT
  private slots:
    // RS485: the addressed frame with the NUL marker, the reader's ACK in the
    // response box, and the setting in the reader.
    void barcodesOnRS485()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(1));
        frmBarcodesProp window(rig.session());
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("KVT Reader - Barcodes Options"));
        QCOMPARE(window.SSTab1->count(), 8);
        QCOMPARE(window.SSTab1->tabText(6), QStringLiteral("Standard 2 of 5"));
        window.selectTab(1);

        auto* length = window.findChild<QLineEdit*>(QStringLiteral("txtCode128Len"));
        QCOMPARE(length->text(), QStringLiteral("00"));
        QCOMPARE(length->maxLength(), 2);
        type(length, QStringLiteral("7"));
        // The row's button says that it sends, and which row.
        QPushButton* send = window.rowButton(QStringLiteral("cmdCode128"), 6);
        QCOMPARE(send->text(), QStringLiteral("Send"));
        QVERIFY(send->accessibleName().startsWith("Send "));
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(rig.received(), bytes({129, 2, 0, 'B', 'L', '0', '7', 3}));
        QCOMPARE(window.txtResponse->text(), QStringLiteral("Command Acknowledged!"));
        QCOMPARE(option(rig, QStringLiteral("barcode.B.length"), 1), QStringLiteral("07"));

        // Codabar's CLSI rows carry the letter L.
        window.rowButton(QStringLiteral("cmdCodabar"), 13)->click();
        QCOMPARE(option(rig, QStringLiteral("barcode.C.clsi"), 1), QStringLiteral("on"));

        // A prefix chosen from the list goes as its code.
        setList(window.findChild<QComboBox*>(QStringLiteral("cboUPCAPrefix")),
                QStringLiteral("Carriage Return"));
        window.rowButton(QStringLiteral("cmdUPCA"), 7)->click();
        QCOMPARE(option(rig, QStringLiteral("barcode.N.prefix"), 1), QStringLiteral("013"));
        QCOMPARE(rig.op().transcript.size(), 0);
    }

    // Values the command cannot carry are refused in the window: a message,
    // nothing on the line, the response box as it was.
    void refusedValuesSendNothing()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(1));
        frmBarcodesProp window(rig.session());
        window.show();
        window.txtResponse->setText(QStringLiteral("before"));

        // A "D" in the maximum box would send BED: Disable Extra Bars.
        auto* maxBars = window.findChild<QLineEdit*>(QStringLiteral("txtCode128MaxBars"));
        QCOMPARE(maxBars->maxLength(), 1);
        type(maxBars, QStringLiteral("D"));
        window.rowButton(QStringLiteral("cmdCode128"), 11)->click();
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("Extra bars maximum should be a digit between 0 and 9!"));

        // An empty prefix: "Invalid Character!", and nothing after it.
        setList(window.findChild<QComboBox*>(QStringLiteral("cboCode39Prefix")), QString());
        window.rowButton(QStringLiteral("cmdCode39"), 14)->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Invalid Character!"));

        // Standard 2 of 5's boxes take any text; the check refuses what the field cannot carry.
        auto* s25 = window.findChild<QLineEdit*>(QStringLiteral("txtS25Len"));
        type(s25, QStringLiteral("123"));
        window.rowButton(QStringLiteral("cmdS25"), 6)->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Length should be a number between 0 and 99!"));

        QVERIFY(nothingSent(rig));
        QCOMPARE(window.txtResponse->text(), QStringLiteral("before"));
        QVERIFY(rig.sim().readerState(SimRig::readerName(1)).options.isEmpty());
    }

    // A text typed into a prefix list sends the code of its first character,
    // as typed: no completion turns "S" into "Space" or "C" into "Carriage
    // Return". A text the reader cannot take is refused and nothing is sent.
    void typedPrefixSendsItsFirstCharacter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("S") << QStringLiteral("S") << QStringLiteral("083");
        QTest::newRow("N") << QStringLiteral("N") << QStringLiteral("078");
        QTest::newRow("B") << QStringLiteral("B") << QStringLiteral("066");
        QTest::newRow("T") << QStringLiteral("T") << QStringLiteral("084");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("067");
        QTest::newRow("lower s") << QStringLiteral("s") << QStringLiteral("115");
        QTest::newRow("Space in full") << QStringLiteral("Space") << QStringLiteral("032");
        QTest::newRow("Latin-1 beyond the list") << QStringLiteral("\u00e9") << QString();
        QTest::newRow("outside Latin-1") << QStringLiteral("\u20ac") << QString();
    }
    void typedPrefixSendsItsFirstCharacter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(1));
        frmBarcodesProp window(rig.session());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.findChild<QComboBox*>(QStringLiteral("cboUPCAPrefix"));
        for (int i = 0; i < window.SSTab1->count(); ++i) {
            if (window.SSTab1->widget(i)->isAncestorOf(list))
                window.selectTab(i);
        }
        QVERIFY(list->isVisible());
        window.activateWindow();
        list->setFocus();
        QTRY_VERIFY(list->lineEdit()->hasFocus());
        list->lineEdit()->selectAll();
        if (typed.at(0).unicode() < 0x80) {
            QTest::keyClicks(list->lineEdit(), typed);
        } else {
            // keyClicks takes ASCII only; another character comes as the text of a key.
            QTest::sendKeyEvent(QTest::Click, list->lineEdit(), Qt::Key_unknown, typed, Qt::NoModifier);
        }
        QCOMPARE(list->currentText(), typed);
        QPushButton* send = window.rowButton(QStringLiteral("cmdUPCA"), 7);
        QTest::mouseClick(send, Qt::LeftButton);
        if (stored.isEmpty()) {
            QCOMPARE(rig.op().last().text, QStringLiteral("Invalid Character!"));
            QVERIFY(nothingSent(rig));
            return;
        }
        QVERIFY2(rig.received().endsWith(stored.toLatin1() + bytes({3})), rig.received().toHex().constData());
        QCOMPARE(option(rig, QStringLiteral("barcode.N.prefix"), 1), stored);
    }

    // Texts the reader cannot take, typed into the windows: the message names
    // the character (a password's only its position), and nothing is sent.
    void typedTextsTheReaderCannotTake()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        const QString euro = QStringLiteral("\u20ac");
        auto typeKeys = [](QLineEdit* box, const QString& ascii, const QString& other) {
            box->clear();
            QTest::keyClicks(box, ascii);
            // keyClicks takes ASCII only; another character comes as the text of a key.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, other, Qt::NoModifier);
        };

        frmSendCmd send(rig.session());
        send.show();
        typeKeys(send.txtMsg, QStringLiteral("AF"), euro);
        QTest::mouseClick(send.cmdSend, Qt::LeftButton);
        QCOMPARE(
            rig.op().last().text,
            QStringLiteral("The command holds the character \"\u20ac\" at position 3, which the reader "
                           "cannot take (it takes Latin-1 characters only): nothing is sent to the reader."));

        frmTCPSetPassword login(rig.session());
        login.show();
        typeKeys(login.txtNewUser, QStringLiteral("b"), euro);
        QTest::mouseClick(login.cmdSetuser, Qt::LeftButton);
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("The new user name holds a character the reader cannot take (a control "
                                "character or one outside Latin-1) at position 2: nothing is sent to the "
                                "reader."));
        typeKeys(login.txtOldPassword, QStringLiteral("tulipbay"), QString());
        typeKeys(login.txtNewPassword, QStringLiteral("n3w"), euro);
        typeKeys(login.txtNewPasswordAgain, QStringLiteral("n3w"), euro);
        QTest::mouseClick(login.cmdSetPSWD, Qt::LeftButton);
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("The new password holds a character the reader cannot take (a control "
                                "character or one outside Latin-1) at position 4: nothing is sent to the "
                                "reader."));
        QVERIFY(nothingSent(rig));
        QCOMPARE(rig.sim().readerState(QStringLiteral("R")).network.user, QStringLiteral("wlx"));
    }

    // RS232: NUL, the text and CR; no answer is read, the box shows "".
    void magstripesOnRS232()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        frmMagstripeProp window(rig.session());
        window.show();
        QCOMPARE(window.SSTab1->tabText(2), QStringLiteral("Track 1&&2"));
        QVERIFY(!window.rowButton(QStringLiteral("cmdTrack1"), 11));
        QVERIFY(window.rowButton(QStringLiteral("cmdTrack2"), 12));

        type(window.findChild<QLineEdit*>(QStringLiteral("txtTrack2Len")), QStringLiteral("5"));
        window.rowButton(QStringLiteral("cmdTrack2"), 4)->click();
        QTRY_COMPARE(option(rig, QStringLiteral("magstripe.track2.length")), QStringLiteral("05"));
        QCOMPARE(rig.received(), QByteArray("\0M2L05\r", 7));
        QCOMPARE(window.txtResponse->text(), QString());

        setList(window.findChild<QComboBox*>(QStringLiteral("cboTrack1Delimiter")), QStringLiteral(","));
        window.rowButton(QStringLiteral("cmdTrack1"), 8)->click();
        QTRY_COMPARE(option(rig, QStringLiteral("magstripe.track1.delimiter")), QStringLiteral("044"));
        setList(window.findChild<QComboBox*>(QStringLiteral("cboTrack12Delimiter")), QStringLiteral("None"));
        window.rowButton(QStringLiteral("cmdTrack12"), 10)->click();
        QTRY_COMPARE(option(rig, QStringLiteral("magstripe.intertrackDelimiter")), QStringLiteral("000"));
    }

    // LEDs, speaker and relay on RS485: the NUL marker where the command asks
    // for it, the messages for a missing choice.
    void signalsOnRS485()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(2));
        frmJProp window(rig.session());
        window.show();
        QCOMPARE(window.SSTab1->tabText(3), QStringLiteral("Display"));
        QVERIFY(window.fraWLXMessage->isHidden());
        QVERIFY(!window.fraKVTMessage->isHidden());

        // Set waits for an option to be chosen.
        for (QPushButton* set : {window.cmdSetLEDOpt1, window.cmdSetLEDOpt2, window.cmdRelay})
            QVERIFY(!set->isEnabled());
        QTest::mouseClick(window.cmdSetLEDOpt1, Qt::LeftButton);
        QVERIFY(nothingSent(rig));
        QVERIFY(rig.op().transcript.isEmpty());

        QRadioButton* red = window.option(QStringLiteral("led.good-read.red-seconds"));
        QTest::mouseClick(red, Qt::LeftButton, {}, QPoint(5, red->height() / 2));
        QVERIFY(red->isChecked());
        QVERIFY(window.cmdSetLEDOpt2->isEnabled());
        QVERIFY(!window.cmdSetLEDOpt1->isEnabled());
        type(window.txtRedLedSec, QStringLiteral("5"));
        QTest::mouseClick(window.cmdSetLEDOpt2, Qt::LeftButton);
        QCOMPARE(rig.received(), bytes({130, 2, 0, 'L', 'R', 'E', '0', '5', 3}));
        QCOMPARE(option(rig, QStringLiteral("led.goodRead.red"), 2), QStringLiteral("05"));

        rig.clearTraffic();
        window.option(QStringLiteral("relay.test.seconds"))->setChecked(true);
        type(window.txtRelayTestSec, QStringLiteral("10"));
        window.cmdRelayTest->click();
        QCOMPARE(rig.received(), bytes({130, 2, 0, '!', '1', '0', 3}));
        rig.clearTraffic();
        window.option(QStringLiteral("relay.test.off"))->setChecked(true);
        window.cmdRelayTest->click();
        QCOMPARE(rig.received(), bytes({130, 2, '*', 3}));

        // Speaker with neither option chosen: off.
        window.cmdSpeaker->click();
        QCOMPARE(option(rig, QStringLiteral("speaker.goodRead"), 2), QStringLiteral("off"));

        // KVT display: a time of 0000 is refused, 0930 sent.
        type(window.txtDisplayTime, QStringLiteral("0000"));
        window.cmdDisplayTime->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Invalid Time Message!"));
        type(window.txtDisplayTime, QStringLiteral("0930"));
        window.cmdDisplayTime->click();
        QCOMPARE(option(rig, QStringLiteral("display.time"), 2), QStringLiteral("0930"));
        QCOMPARE(window.txtResponse->text(), QStringLiteral("Command Acknowledged!"));
    }

    // A network (WLX) reader: the WLX display frames, no NUL, the message
    // line's CR and the time display's own CR on TCP/IP.
    void displayOnTcp()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        frmJProp window(rig.session());
        window.show();
        QVERIFY(window.fraKVTTimeDisplay->isHidden());
        QCOMPARE(window.cboWLXMsg->count(), 6);
        QVERIFY(window.option(QStringLiteral("display.wlx.time-line-2"))->isChecked());

        window.cboWLXMsg->setCurrentIndex(4);
        type(window.txtWLXMsg, QStringLiteral("CLOSED"));
        window.cmdSetWLXMsg->click();
        QTRY_COMPARE(option(rig, QStringLiteral("display.line4")), QStringLiteral("CLOSED"));
        QCOMPARE(rig.received(), QByteArray("DM4CLOSED\r\r"));

        rig.clearTraffic();
        window.cmdSetTimeDisplay->click();
        QTRY_COMPARE(option(rig, QStringLiteral("display.time")), QStringLiteral("02"));
        QCOMPARE(rig.received(), QByteArray("DT02\r\r"));
    }

    void standAloneProgramming()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        frmSTAProgram window(rig.session());
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("STA/SA Reader | Program "));
        QCOMPARE(window.cboBadIDBlink->count(), 15);
        QCOMPARE(window.cboBadIDBlink->currentText(), QStringLiteral("05"));
        QCOMPARE(window.cboRecSize->itemText(0), QStringLiteral("04"));
        QCOMPARE(window.cboRecSize->currentText(), QStringLiteral("18"));
        QVERIFY(window.option(QStringLiteral("reader-mode.sta"))->isChecked());

        window.option(QStringLiteral("reader-mode.j"))->setChecked(true);
        window.cmdSetMode->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).mode, ReaderMode::J);
        QCOMPARE(rig.received(), QByteArray("|1\r"));

        // Digits only, within 1..99: nothing is sent for the others.
        for (const char* refused : {"0", "100", "7abc", ""}) {
            type(window.txtRelayGreenLedTime, QLatin1String(refused));
            window.cmdSetRelayGreen->click();
            QCOMPARE(rig.op().last().text, QStringLiteral("Number of seconds should be between 1 and 99!"));
        }
        rig.clearTraffic();
        type(window.txtRelayGreenLedTime, QStringLiteral("7"));
        window.cmdSetRelayGreen->click();
        QTRY_COMPARE(option(rig, QStringLiteral("sta.relayGreenLedTime")), QStringLiteral("07"));
        QCOMPARE(rig.received(), QByteArray("\"07\r"));

        // The record size clears the reader's memory: asked first.
        rig.clearTraffic();
        window.cboRecSize->setCurrentText(QStringLiteral("40"));
        rig.op().answer(Button::Cancel);
        window.cmdSetRecSize->click();
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("WARNING: Reader memory will be cleared!  Do you want to continue?"));
        QVERIFY(nothingSent(rig));
        rig.op().answer(Button::Ok);
        window.cmdSetRecSize->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).idSize, 40);
        QCOMPARE(rig.received(), QByteArray("\\40\r"));
    }

    // The data-collector password: the initial existing password is the
    // setting's, the boxes are masked, and no password reaches the
    // communications log.
    void dcPasswordOnRS232()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.start());
        const QString logPath = rig.home.path() + QStringLiteral("/comm.log");
        rig.op().answerFile(logPath);
        QVERIFY(OpenLogFile(rig.ctx()));
        rig.op().clear();
        const QString tracePath = rig.home.path() + QStringLiteral("/trace.txt");
        rig.ctx().AppSettings.TraceFile = tracePath; // the byte trace for support
        frmDCSetPassword window(rig.session());
        window.show();
        QCOMPARE(window.txtOldPasswordSet->text(), QStringLiteral("48263"));
        for (QLineEdit* box : {window.txtOldPasswordSet, window.txtNewPasswordSet,
                               window.txtOldPasswordDisable, window.txtOldPasswordClear}) {
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            QCOMPARE(box->maxLength(), 5);
        }

        type(window.txtNewPasswordSet, QStringLiteral("ABCD"));
        type(window.txtNewPasswordSetAgain, QStringLiteral("ABCD"));
        window.cmdSet->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("You should enter 5 characters for the password."));
        QVERIFY(nothingSent(rig));

        // The new password is typed twice; a slip sends nothing.
        type(window.txtNewPasswordSet, QStringLiteral("K7#2Q"));
        type(window.txtNewPasswordSetAgain, QStringLiteral("K7#2W"));
        QTest::mouseClick(window.cmdSet, Qt::LeftButton);
        QCOMPARE(rig.op().last().text, PasswordsDifferText);
        QVERIFY(nothingSent(rig));
        type(window.txtNewPasswordSetAgain, QStringLiteral("K7#2Q"));
        window.cmdSet->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).password, QStringLiteral("K7#2Q"));
        QCOMPARE(rig.received(), QByteArray("\0$48263K7#2Q\r", 13));

        window.cmdCheck->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Password protection is turned ON."));

        // Clear gives the reader the cleared password of the settings.
        type(window.txtOldPasswordClear, QStringLiteral("K7#2Q"));
        window.cmdClear->click();
        QTRY_VERIFY(!rig.sim().readerState(QStringLiteral("R")).passwordProtection);
        QCOMPARE(rig.sim().readerState(QStringLiteral("R")).password, QStringLiteral("48263"));
        window.cmdCheck->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Password protection is turned OFF."));

        CloseLogFile(rig.ctx());
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY(!logged.contains("K7#2Q"));
        QVERIFY(!logged.contains("48263"));
        // The trace shows the password commands by their length only.
        QFile trace(tracePath);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QByteArray traced = trace.readAll();
        QVERIFY(traced.contains("-> (13 bytes of a password, not shown)"));
        QVERIFY(traced.contains("-> 70 0D ")); // Check is no secret
        for (const QByteArray& secret : {QByteArray("K7#2Q"), QByteArray("48263")}) {
            QVERIFY(!traced.contains(secret));
            QVERIFY(!traced.contains(secret.toHex(' ').toUpper()));
        }
    }

    // On RS485 the password commands carry no address: every reader with the
    // same password would take them, so the operator is asked first.
    void dcPasswordOnRS485AsksFirst()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::DC);
        rig.home.put(setting::Reader, setting::DCPassword, QStringLiteral("11111"));
        rig.sim().modifyReader(SimRig::readerName(1),
                               [](readersim::ReaderState& s) { s.password = "11111"; });
        QVERIFY(rig.start(1));
        frmDCSetPassword window(rig.session());
        window.show();
        QCOMPARE(window.txtOldPasswordSet->text(), QStringLiteral("11111"));
        type(window.txtNewPasswordSet, QStringLiteral("22222"));
        type(window.txtNewPasswordSetAgain, QStringLiteral("22222"));

        rig.op().answer(Button::Cancel);
        window.cmdSet->click();
        QCOMPARE(rig.op().last().text, RS485PasswordWarning);
        QCOMPARE(rig.op().last().icon, Icon::Warning);
        QVERIFY(nothingSent(rig));

        rig.op().answer(Button::Ok);
        window.cmdSet->click();
        QTRY_COMPARE(rig.sim().readerState(SimRig::readerName(1)).password, QStringLiteral("22222"));
        QCOMPARE(rig.received(), QByteArray("\0$1111122222\r", 13));
        // The reader at address 2 kept its own (different) password.
        QCOMPARE(rig.sim().readerState(SimRig::readerName(2)).password, QStringLiteral("48263"));

        // The check is addressed: the current reader answers it.
        rig.clearTraffic();
        QTest::mouseClick(window.cmdCheck, Qt::LeftButton);
        QCOMPARE(rig.op().last().text, QStringLiteral("Password protection is turned ON."));
        QCOMPARE(rig.received(), QByteArray("\x81\x02p\x03"));
    }

    // Get: the reply reshaped, confirmed with ACK on RS485; Set: the time of
    // the moment Set is pressed, the weekday from the list.
    void clockOnRS485()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(1));
        rig.sim().setClock(SimRig::readerName(1), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), false, 4);
        rig.home.clock.set(QDateTime(QDate(2026, 12, 11), QTime(8, 0, 0))); // a Friday
        frmSetTime window(rig.session());
        window.show();
        QCOMPARE(window.cboDOW->currentText(), QStringLiteral("Friday"));

        const int acks = rig.sim().acksReceived(SimRig::readerName(1));
        window.cmdGetTime->click();
        QCOMPARE(window.txtReaderTime->text(), QStringLiteral("03/05/26    14:07:09    Thursday"));
        QTRY_COMPARE(rig.sim().acksReceived(SimRig::readerName(1)), acks + 1);

        // Ten minutes later, nothing edited: Set sends the time of now.
        rig.home.clock.set(QDateTime(QDate(2026, 12, 11), QTime(8, 10, 30)));
        rig.clearTraffic();
        window.cmdSet->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Time set!"));
        QCOMPARE(rig.received().mid(2, 14), QByteArray("+2612110810305"));
        QCOMPARE(rig.sim().readerState(SimRig::readerName(1)).clock,
                 QDateTime(QDate(2026, 12, 11), QTime(8, 10, 30)));

        // The weekday list follows a changed date; a day chosen afterwards is sent as chosen.
        window.DTPDate->setDate(QDate(2025, 12, 31));
        QCOMPARE(window.cboDOW->currentText(), QStringLiteral("Wednesday"));
        window.DTPTime->setTime(QTime(23, 59, 59));
        // A weekday the date does not have: asked first, No the default.
        QTest::keyClick(window.cboDOW, Qt::Key_Home);
        QCOMPARE(window.cboDOW->currentText(), QStringLiteral("Monday"));
        rig.clearTraffic();
        const int shown = int(rig.op().transcript.size());
        rig.op().answer(Button::No);
        QTest::mouseClick(window.cmdSet, Qt::LeftButton);
        QCOMPARE(
            rig.op().last().text,
            QStringLiteral("12/31/2025 is a Wednesday, but the weekday chosen is Monday.\r\nThe reader's "
                           "schedules follow its weekday. Set the reader's clock to Monday anyway?"));
        QCOMPARE(rig.op().last().defaultButton, Button::No);
        QCOMPARE(rig.op().transcript.size(), shown + 1);
        QTest::qWait(50);
        QCOMPARE(rig.received(), QByteArray());
        rig.op().answer(Button::Yes);
        QTest::mouseClick(window.cmdSet, Qt::LeftButton);
        QCOMPARE(rig.received().mid(2, 14), QByteArray("+2512312359591"));
        QCOMPARE(rig.sim().readerState(SimRig::readerName(1)).weekday, 1);
    }

    void clockOnRS232AndTcp_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("RS232") << false;
        QTest::newRow("TCP/IP") << true;
    }
    void clockOnRS232AndTcp()
    {
        QFETCH(bool, tcp);
        SimRig rig(tcp ? SimRig::Line::Tcp : SimRig::Line::RS232);
        QVERIFY(rig.start());
        rig.sim().setClock(SimRig::readerName(), QDateTime(QDate(2026, 12, 11), QTime(18, 26, 28)), false, 5);
        frmSetTime window(rig.session());
        window.show();
        window.cmdGetTime->click();
        QCOMPARE(window.txtReaderTime->text(), QStringLiteral("12/11/26    18:26:28    Friday"));
        window.cmdSet->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Time is set!"));
        QCOMPARE(rig.sim().readerState(SimRig::readerName()).clock, rig.home.clock.now());

        // A reader that does not answer.
        readersim::Faults faults;
        faults.silent = true;
        rig.sim().setFaults(SimRig::readerName(), faults);
        window.cmdGetTime->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Reader did not respond!"));
        QCOMPARE(window.txtReaderTime->text(), QString());
    }

    // The network reader's own settings: addresses checked, the lines sent
    // with CR LF, the timeout rounded.
    void networkSettings()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        frmTcpIPSettings window(rig.session());
        window.show();
        window.cmdSetDeviceIPAddr->click();
        QVERIFY(rig.op().last().text.startsWith(QStringLiteral("Please enter a valid IP address")));
        type(window.txtGatewayIP, QStringLiteral("10.0.0.256"));
        window.cmdSetGatewayIP->click();
        QVERIFY(rig.op().last().text.startsWith(QStringLiteral("Please enter a valid IP address")));
        QVERIFY(nothingSent(rig));

        type(window.txtDeviceIP, QStringLiteral("10.0.0.5"));
        window.cmdSetDeviceIPAddr->click();
        type(window.txtServer2IP, QStringLiteral("10.0.0.53"));
        window.cmdSetServer2IP->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).network.nameServer2,
                     QStringLiteral("10.0.0.53"));
        QCOMPARE(rig.sim().readerState(QStringLiteral("R")).network.deviceIp, QStringLiteral("10.0.0.5"));
        QCOMPARE(rig.received(), QByteArray("NA10.0.0.5\r\nNN210.0.0.53\r\n"));

        frmWLXSetInactivityTimeout timeout(rig.session());
        timeout.show();
        QCOMPARE(timeout.txtTime->text(), QStringLiteral("300"));
        type(timeout.txtTime, QStringLiteral("0"));
        timeout.cmdSet->click();
        QCOMPARE(rig.op().last().text, QStringLiteral("Invalid timeout"));
        type(timeout.txtTime, QStringLiteral("45.6"));
        timeout.cmdSet->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).network.inactivityTimeoutSec, 46);
    }

    // The login: the existing password must be the stored one, the new one is
    // offered to the directory row, and the boxes are masked.
    void loginSettings()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        frmTCPSetPassword window(rig.session());
        window.show();
        QCOMPARE(window.txtOldPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.txtNewPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.txtNewUser->maxLength(), 19);

        // The user name: 19 characters are sent whole; kept out of the directory when declined.
        const QString user(19, QLatin1Char('u'));
        QTest::keyClicks(window.txtNewUser, user + QStringLiteral("v"));
        QCOMPARE(window.txtNewUser->text(), user);
        rig.op().answer(Button::No);
        window.cmdSetuser->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).network.user, user);
        QCOMPARE(rig.ctx().CurrentNetReader.User, QStringLiteral("wlx"));

        // A wrong existing password: nothing sent.
        rig.clearTraffic();
        type(window.txtOldPassword, QStringLiteral("guess"));
        type(window.txtNewPassword, QStringLiteral("n3wpass"));
        type(window.txtNewPasswordAgain, QStringLiteral("n3wpass"));
        window.cmdSetPSWD->click();
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("The existing password is not the one stored for this reader."));
        // An empty new password would blank the login.
        type(window.txtOldPassword, QStringLiteral("tulipbay"));
        window.txtNewPassword->clear();
        window.txtNewPasswordAgain->clear();
        window.cmdSetPSWD->click();
        QCOMPARE(rig.op().last().text,
                 QStringLiteral("Please enter the new password: the reader would accept an empty one."));
        QVERIFY(nothingSent(rig));

        type(window.txtNewPassword, QStringLiteral("n3wpass"));
        type(window.txtNewPasswordAgain, QStringLiteral("n3wpass"));
        rig.op().answer(Button::Yes);
        window.cmdSetPSWD->click();
        QTRY_COMPARE(rig.sim().readerState(QStringLiteral("R")).network.password, QStringLiteral("n3wpass"));
        QCOMPARE(rig.ctx().CurrentNetReader.Password, QStringLiteral("n3wpass"));
        QSqlQuery row(rig.ctx().SettingsDb.db());
        QVERIFY(row.exec(QStringLiteral("SELECT \"password\" FROM \"Internet Reader\"")) && row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("n3wpass"));
        // No message box showed the password.
        for (const QString& text : rig.op().texts())
            QVERIFY(!text.contains(QStringLiteral("n3wpass")));
    }
};

QTEST_MAIN(TestOptionWindows)
#include "tst_option_windows.moc"
