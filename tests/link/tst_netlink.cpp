// The network reader link against the simulator's network reader on a real
// TCP socket: greeting, login, the login window, disconnects and errors.
#include "LinkFixture.h"
#include "core/ReaderText.h"
#include "core/Wait.h"
#include "link/LineGuard.h"
#include "link/NetLink.h"
#include "session/ReaderSession.h"
#include "session/frmWLXLogin.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

using namespace tikora;
using namespace tikora::test;

namespace {

// Matched exactly against box texts, so the trailing CR LF counts.
const QString Connected = QStringLiteral("Connection to the server is successful\r\n");
const QString Granted = QStringLiteral("Access Granted");
// Connecting and the log-in that follows are told in one box.
const QString ConnectedAndGranted = Connected + Granted;
const QString Disconnected = QStringLiteral("Disconnected from server\r\n");

struct NetFixture : LinkFixture
{
    explicit NetFixture(const QString& password = QStringLiteral("tulipbay"))
    {
        port = addNetworkReader(QStringLiteral("gate"));
        AppContext& ctx = *home.ctx;
        ctx.CommSettings.Interface = TcpIp;
        // Zero removes the pause that ends each send, which keeps the tests fast.
        ctx.CommSettings.MachineSpeed = 0;
        ctx.CurrentNetReader = {QStringLiteral("Gate"), QStringLiteral("127.0.0.1:%1").arg(port),
                                QStringLiteral("wlx"), password};
    }
    quint16 port = 0;
};

} // namespace

class TestNetLink : public QObject
{
    Q_OBJECT
  private slots:
    // A missing port means 23 and blanks around the text are trimmed. A bracketed IPv6 address may
    // carry a port, while a bare one takes 23. A port of 0, a non-numeric port, empty text, or
    // text no socket could look up gives no value.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << "10.1.2.3"
                               << "10.1.2.3" << 23;
        QTest::newRow("with port") << "10.1.2.3:2323"
                                   << "10.1.2.3" << 2323;
        QTest::newRow("name") << " gate.local "
                              << "gate.local" << 23;
        QTest::newRow("v6") << "[::1]:24"
                            << "::1" << 24;
        QTest::newRow("bare v6") << "fe80::1"
                                 << "fe80::1" << 23;
        QTest::newRow("bad port") << "10.1.2.3:http"
                                  << "" << 0;
        QTest::newRow("port 0") << "10.1.2.3:0"
                                << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
        // Texts no socket can look up are refused, not tried.
        QTest::newRow("blank in brackets") << "[ ]"
                                           << "" << 0;
        QTest::newRow("colons, not v6") << "Y::1]:23"
                                        << "" << 0;
        QTest::newRow("blank in a name") << "gate local:23"
                                         << "" << 0;
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto e = NetLink::parseAddress(text);
        // A port of 0 in a row stands for "no value expected", so the row needs no separate flag.
        QCOMPARE(e.has_value(), port != 0);
        if (e) {
            QCOMPARE(e->host, host);
            QCOMPARE(int(e->port), port);
        }
    }

    void greetingAndLogin()
    {
        NetFixture f;
        AppContext& ctx = *f.home.ctx;
        LineGuard lineGuard(ctx);
        NetLink net(ctx, lineGuard);
        QSignalSpy up(&net, &NetLink::connectedChanged);
        QSignalSpy status(&net, &NetLink::statusTextChanged);
        QSignalSpy loginWindow(&net, &NetLink::loginWindowRequested);
        // Connect works while the event loop is pumped; the first box marks the end of greeting
        // and login.
        net.Connect();
        QVERIFY(pumpUntil([&] { return f.home.op.transcript.size() >= 1; }, 10000));
        QCOMPARE(f.home.op.texts(), (QStringList{ConnectedAndGranted}));
        QVERIFY(ctx.NetConnected);
        QVERIFY(!ctx.NetError);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).toBool(), true);
        // The status line first names the address, then falls back to "Status: " once connected.
        QVERIFY(pumpUntil([&] { return status.count() >= 2; }, 5000));
        QCOMPARE(status.first().at(0).toString(),
                 QStringLiteral("Connecting to: ") + ctx.CurrentNetReader.IPAddress);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Status: "));
        QCOMPARE(loginWindow.count(), 0);
        QVERIFY(!f.home.op.busyNow);
        QVERIFY(f.simulator().loggedIn(QStringLiteral("gate")));

        // A silent reader: "" after the three attempts.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(net.ReceiveNet(AnswerShape::line()).status, Answer::Status::Silent);
        QVERIFY(clock.elapsed() >= NetLink::ReceiveAttempts * ctx.timing.netAttemptMs);

        // A command and its answer.
        QVERIFY(net.SendNet("V\r"));
        const Answer answer = net.ReceiveNet(AnswerShape::line());
        QCOMPARE(answer.status, Answer::Status::Whole);
        QVERIFY(answer.bytes.endsWith("\r"));
        // Still one entry: the command and its answer add no box.
        QCOMPARE(f.home.op.transcript.size(), 1);
    }

    // A reader whose greeting and "Access Granted" end without a line end:
    // their text is all that is waited for.
    void greetingAndGrantWithoutLineEnds()
    {
        NetFixture f;
        QVERIFY(f.simulator().modifyReader(
            QStringLiteral("gate"), [](readersim::ReaderState& r) { r.network.loginLineEnds = false; }));
        LineGuard lineGuard(*f.home.ctx);
        NetLink net(*f.home.ctx, lineGuard);
        net.Connect();
        QVERIFY(pumpUntil([&] { return f.home.op.transcript.size() >= 1; }, 10000));
        QCOMPARE(f.home.op.texts(), (QStringList{ConnectedAndGranted}));
        QVERIFY(f.home.ctx->NetConnected);
        QVERIFY(net.loginRefusal().isEmpty());
    }

    void refusedLoginOpensTheLoginWindow()
    {
        NetFixture f(QStringLiteral("not-the-password"));
        AppContext& ctx = *f.home.ctx;
        ReaderSession session(ctx);
        NetLink& net = session.net();
        QSignalSpy loginWindow(&net, &NetLink::loginWindowRequested);
        net.Connect();
        // A refused password requests the login window; the socket stays connected, but the reader
        // does not count as logged in.
        QVERIFY(pumpUntil([&] { return loginWindow.count() > 0; }, 10000));
        // No box: the login window says what the reader answered.
        QVERIFY(f.home.op.transcript.isEmpty());
        QVERIFY(ctx.NetConnected);
        QVERIFY(!f.simulator().loggedIn(QStringLiteral("gate")));

        frmWLXLogin window(session);
        // The window lives on the stack, so it must not delete itself when a successful login
        // closes it.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("WLX Login"));
        QCOMPARE(window.txtUserName->text(), QStringLiteral("wlx"));
        // The window shows "tulipbay", not the refused password held in CurrentNetReader.
        QCOMPARE(window.txtPassword->text(), QStringLiteral("tulipbay"));
        QCOMPARE(window.txtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.cmdLogin->text(), QStringLiteral("&Login"));
        QCOMPARE(window.cmdCancel->text(), QStringLiteral("&Cancel"));
        // The window says what the reader answered.
        const QString denied = QStringLiteral("The reader answered the password with \"Access Denied\".");
        QCOMPARE(window.lblRefusal->text(), denied);

        // Refused again: the window stays, without a message box.
        window.lblRefusal->clear();
        window.txtPassword->setText(QStringLiteral("wrong"));
        window.cmdLogin->click();
        QVERIFY(window.isVisible());
        QVERIFY(f.home.op.transcript.isEmpty());
        QCOMPARE(window.lblRefusal->text(), denied);

        // A line end inside a credential would reach the reader as a command ("cl"
        // erases it): refused where it is typed, and never sent.
        const QByteArray heardBefore = f.simulator().bytesReceived(QStringLiteral("gate"));
        window.txtPassword->setText(QStringLiteral("tulipbay\rcl"));
        window.cmdLogin->click();
        QVERIFY(window.isVisible());
        // Positions count from 1: "tulipbay" has eight characters, so the CR is at position 9. The
        // refusal names the position but not the password.
        const QString refusal = *loginTextRefusal(QString(), QStringLiteral("tulipbay\rcl"));
        QVERIFY(refusal.contains(QLatin1String("position 9")));
        QVERIFY(!refusal.contains(QLatin1String("tulipbay")));
        QCOMPARE(f.home.op.texts().last(), refusal);
        // NetLogin refuses the same text on its own and shows the same message, so the window is
        // not the only check.
        QVERIFY(!net.NetLogin(QStringLiteral("wlx"), QStringLiteral("tulipbay\rcl")));
        QCOMPARE(f.home.op.texts().last(), refusal);
        // A character outside Latin-1 would go out as '?': refused the same way.
        window.txtUserName->clear();
        // Typed key by key so the euro sign passes through the line edit as a user would type it,
        // landing at position 3 after "wl".
        QTest::keyClicks(window.txtUserName, QStringLiteral("wl"));
        QTest::sendKeyEvent(QTest::Click, window.txtUserName, Qt::Key_unknown, QStringLiteral("\u20ac"),
                            Qt::NoModifier);
        window.txtPassword->setText(QStringLiteral("tulipbay"));
        window.cmdLogin->click();
        QVERIFY(window.isVisible());
        QCOMPARE(
            f.home.op.texts().last(),
            QStringLiteral("The user name holds the character \"\u20ac\" at position 3, which the reader "
                           "cannot take (it takes Latin-1 characters only): nothing is sent to the reader."));
        QCOMPARE(f.simulator().bytesReceived(QStringLiteral("gate")), heardBefore);
        window.txtUserName->setText(QStringLiteral("wlx"));
        // Cleared so the next texts() holds only the grant from the successful login.
        f.home.op.clear();

        window.txtPassword->setText(QStringLiteral("tulipbay"));
        window.cmdLogin->click();
        QCOMPARE(f.home.op.texts(), (QStringList{Granted}));
        QVERIFY(!window.isVisible());
        QVERIFY(f.simulator().loggedIn(QStringLiteral("gate")));
        // The typed credentials are not stored.
        QCOMPARE(ctx.CurrentNetReader.Password, QStringLiteral("not-the-password"));
    }

    void loginWindowTakesItsTextsFromTheSettings()
    {
        TestHome home;
        // The login window's user and password come from these Reader settings, not from the
        // current reader entry.
        home.put(QStringLiteral("Reader"), setting::LoginUser, QStringLiteral("site"));
        home.put(QStringLiteral("Reader"), setting::LoginPassword, QStringLiteral("s3cret"));
        QVERIFY(home.start());
        ReaderSession session(*home.ctx);
        frmWLXLogin window(session);
        QCOMPARE(window.txtUserName->text(), QStringLiteral("site"));
        QCOMPARE(window.txtPassword->text(), QStringLiteral("s3cret"));
    }

    void readerClosingTheConnection()
    {
        NetFixture f;
        AppContext& ctx = *f.home.ctx;
        LineGuard lineGuard(ctx);
        NetLink net(ctx, lineGuard);
        QSignalSpy up(&net, &NetLink::connectedChanged);
        net.Connect();
        QVERIFY(pumpUntil([&] { return f.home.op.transcript.size() >= 1; }, 10000));

        // The reader goes away while an answer is awaited: the receive ends
        // with nothing, the disconnect is shown once.
        QTimer::singleShot(50, &net, [&] { f.simulator().dropConnections(QStringLiteral("gate")); });
        QCOMPARE(net.ReceiveNet(AnswerShape::line()).bytes, QByteArray());
        QVERIFY(pumpUntil([&] { return f.home.op.transcript.size() >= 2; }, 5000));
        QCOMPARE(f.home.op.texts(), (QStringList{ConnectedAndGranted, Disconnected}));
        QVERIFY(!ctx.NetConnected);
        // Two signals: true on connect, false on the drop.
        QCOMPARE(up.count(), 2);
        QCOMPARE(up.last().at(0).toBool(), false);
        QVERIFY(!net.isOpen());

        // The next command fails in the send, with its own message.
        QVERIFY(!net.SendNet("V\r"));
        QCOMPARE(f.home.op.transcript.size(), 3);
        QCOMPARE(f.home.op.last().icon, Icon::Critical);
    }

    void socketErrorLeavesNetConnected()
    {
        // A port nobody listens on: the connection is refused.
        QTcpServer closed;
        // Listening and then closing at once leaves a local port with nobody behind it, so the
        // connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        ctx.CurrentNetReader.IPAddress = QStringLiteral("127.0.0.1:%1").arg(port);
        LineGuard lineGuard(ctx);
        NetLink net(ctx, lineGuard);
        QSignalSpy up(&net, &NetLink::connectedChanged);
        net.Connect();
        // Left over from an earlier connection: the error does not change it.
        ctx.NetConnected = true;
        // The refusal arrives only while pumping, so the flag set above is already true when the
        // error is handled.
        QVERIFY(pumpUntil([&] { return !home.op.transcript.isEmpty(); }, 10000));
        const Message box = home.op.last();
        QCOMPARE(box.title, QStringLiteral("Varkel Error#: 100610"));
        QCOMPARE(box.icon, Icon::Critical);
        QVERIFY(!box.text.isEmpty());
        QCOMPARE(home.op.beeps, 1);
        QVERIFY(ctx.NetError);
        QVERIFY(ctx.NetConnected);
        // One connectedChanged(false) even though nothing was ever connected.
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).toBool(), false);

        // Sending on a link that never connected fails with its own box, titled with error 0.
        QVERIFY(!net.SendNet("V\r"));
        QCOMPARE(home.op.transcript.size(), 2);
        QCOMPARE(home.op.last().title, QStringLiteral("Varkel Error#: 0"));
    }

    void noPasswordShown()
    {
        NetFixture f;
        LineGuard lineGuard(*f.home.ctx);
        NetLink net(*f.home.ctx, lineGuard);
        net.Connect();
        QVERIFY(pumpUntil([&] { return f.home.op.transcript.size() >= 1; }, 10000));
        // No box text, from greeting or login, may contain the password.
        for (const QString& text : f.home.op.texts())
            QVERIFY(!text.contains(QStringLiteral("tulipbay")));
    }
};

QTEST_MAIN(TestNetLink)
#include "tst_netlink.moc"
