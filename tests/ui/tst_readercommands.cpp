// The main window's reader commands, chosen from their menu items, against a
// simulated reader on each interface: what the operator is shown.
#include "SimRig.h"
#include "core/Wait.h"
#include "options/Maintenance.h"
#include "session/ReaderSession.h"
#include "ui/main/GuiOperator.h"
#include "ui/main/frmMDI.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

class TestReaderCommands : public QObject
{
    Q_OBJECT
  private slots:
    void menuCommands_data()
    {
        // The line kind is stored as int and cast back to SimRig::Line when the row is fetched.
        QTest::addColumn<int>("line");
        QTest::newRow("RS232") << int(SimRig::Line::RS232);
        QTest::newRow("RS485") << int(SimRig::Line::RS485);
        QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp);
    }

    void menuCommands()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line), ReaderMode::STA};
        QVERIFY(rig.prepare(2));
        QVERIFY(rig.home.start());
        frmMDI window(rig.ctx());
        // Over TCP/IP the session must connect and the simulator must see the reader logged in,
        // waiting up to 10000 ms, before any command is sent; the serial lines skip this wait.
        if (rig.line() == SimRig::Line::Tcp) {
            QCOMPARE(window.session().connectAndWait(), ReaderSession::Connection::Up);
            QVERIFY(pumpUntil([&] { return rig.sim().loggedIn(SimRig::readerName()); }, 10000));
        }
        ScriptedOperator& op = rig.op();
        // Clearing the transcript makes op.last() refer to messages shown by the command that
        // follows.
        op.clear();

        window.item("mnuCmdGetReaderVer")->trigger();
        QVERIFY(!op.transcript.isEmpty());
        // The version reply must contain text such as "V1.23 STA": one digit, a dot, two digits,
        // then the mode name.
        QVERIFY2(op.last().text.contains(QRegularExpression(QStringLiteral(R"(V\d\.\d\d STA)"))),
                 qPrintable(op.last().text));

        op.clear();
        window.item("mnuSTAGetTotalRec")->trigger();
        QVERIFY2(op.last().text.startsWith(QStringLiteral("Access List Used IDs : ")),
                 qPrintable(op.last().text));

        op.clear();
        // Each trigger consumes one queued answer, so the ID is queued again before every
        // prompting command.
        op.answerText(QStringLiteral("1234"));
        window.item("mnuCmdAddID")->trigger();
        QCOMPARE(op.last().text, QStringLiteral("ID was added successfully!"));
        op.answerText(QStringLiteral("1234"));
        window.item("mnuCmdAddID")->trigger();
        QCOMPARE(op.last().text, QStringLiteral("ID already exists!"));
        op.answerText(QStringLiteral("1234"));
        window.item("mnuCmdRemoveID")->trigger();
        // Over RS485 the deletion message is expected with a different spelling, so the expected
        // text is chosen by the line.
        QCOMPARE(op.last().text, rig.line() == SimRig::Line::RS485
                                     ? QStringLiteral("ID was deleted successfuly!")
                                     : QStringLiteral("ID was deleted successfully!"));

        // Reset asks first; Cancel sends nothing.
        op.clear();
        // Recorded traffic is cleared so that the empty check below covers only the cancelled
        // reset.
        rig.clearTraffic();
        op.answer(Button::Cancel);
        window.item("mnuCmdResetReader")->trigger();
        QVERIFY(op.last().text.startsWith(QStringLiteral("WARNING: This command will reset the reader")));
        // On RS485 the reader is looked up by readerName(2), elsewhere by the default name; no
        // command may have reached it.
        QVERIFY(rig.sim()
                    .commandTexts(rig.line() == SimRig::Line::RS485 ? SimRig::readerName(2)
                                                                    : SimRig::readerName())
                    .isEmpty());
    }

    // The card ID box opens over the main window, wide enough for its whole
    // title, and takes the ID as typed.
    void cardIdBoxOverTheMainWindow()
    {
        SimRig rig{SimRig::Line::RS232, ReaderMode::STA};
        QVERIFY(rig.start());
        std::optional<TextRequest> asked;
        // The hook records the text request that AddCardData shows; cancelling the prompt makes
        // the call return Cancelled after asking, and the captured request is then replayed
        // through a real GuiOperator.
        rig.op().onShow = [&](const ScriptedOperator::Shown& shown) {
            if (shown.kind == ScriptedOperator::Shown::Text)
                asked = shown.text;
        };
        rig.op().cancelText();
        QCOMPARE(AddCardData(rig.session()), Outcome::Cancelled);
        QVERIFY(asked);
        QCOMPARE(asked->title, QStringLiteral("Access Control (Add Card)"));

        frmMDI window(rig.ctx());
        window.setGeometry(300, 200, 900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuiOperator op;
        op.setParentWindow(&window);
        QPoint boxCentre;
        int width = 0;
        int wanted = 0;
        // The zero-delay timer fires once askText's modal dialog is running its event loop; it
        // measures the box, types the ID and presses Return to accept it.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            boxCentre = box->frameGeometry().center();
            width = box->width();
            wanted = GuiOperator::titleWidth(*box);
            QTest::keyClicks(box->findChild<QLineEdit*>(), QStringLiteral("4711"));
            QTest::keyClick(box->findChild<QLineEdit*>(), Qt::Key_Return);
        });
        QCOMPARE(op.askText(*asked), std::optional<QString>(QStringLiteral("4711")));
        // The box must be at least as wide as GuiOperator::titleWidth reports for its title.
        QVERIFY2(width >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(wanted)));
        const QPoint off = boxCentre - window.frameGeometry().center();
        // The box counts as over the main window when its frame centre is within 20 pixels, by
        // Manhattan distance, of the window's frame centre.
        QVERIFY2(off.manhattanLength() <= 20, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }
};

QTEST_MAIN(TestReaderCommands)
#include "tst_readercommands.moc"
