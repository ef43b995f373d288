#pragma once

#include "core/Problem.h"
#include "core/Records.h"
#include "link/AnswerReader.h"
#include "protocol/Framing.h"
#include "session/Availability.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace tikora {

class AppContext;
class ByteTrace;
class LineGuard;
class NetLink;
class SerialLink;

// The reader a command goes to: the link, and on a serial line the reader's
// address (commands to it go in addressed frames) or none (unaddressed: the
// reader on RS232, or every reader of an RS485 line that listens without an
// address). Engines name their target; the session frames for it.
struct ReaderTarget
{
    enum class Link { Serial, Net };
    Link link = Link::Serial;
    qint16 address = NoAddress;

    static ReaderTarget unaddressed() { return {Link::Serial, NoAddress}; }
    static ReaderTarget at(qint16 address) { return {Link::Serial, address}; }
    static ReaderTarget network() { return {Link::Net, NoAddress}; }
    bool isNet() const { return link == Link::Net; }
    bool addressed() const { return link == Link::Serial && address != NoAddress; }
    // The same link without an address: a command every reader on it hears.
    ReaderTarget withoutAddress() const { return {link, NoAddress}; }
    // "Reader", "Reader at address 005", "Network reader": where a line
    // starts with it.
    QString label() const;
    // "the reader", "the reader at address 005", "the network reader".
    QString name() const;
    bool operator==(const ReaderTarget&) const = default;
};

// One command to a reader, and how its answer ends. Its text is
// checked before anything goes out (see readerTextFault): a command with a
// control character or a character the reader cannot take is refused and
// reported, and nothing is sent.
struct ReaderRequest
{
    QByteArray text;
    // How the answer of an unaddressed or network reader ends; an addressed
    // reader always answers in a frame.
    AnswerEnd answerEnd = AnswerEnd::Line;
    bool serialProgramming = false; // the NUL marker in front, on serial lines only
    NetLineEnd netLineEnd = NetLineEnd::Cr;
    int answerPauseMs = 0; // waited between the command and its answer
    // A command as the operator typed it, sent in place of `text`.
    QString typed = {};
    // The command ends in a CR of its own (a display line), behind the checked text.
    bool closingCr = false;
    // The answer's shape as it stands (list entries with their own bounds),
    // in place of `answerEnd` and the frame of an addressed reader.
    std::optional<AnswerShape> answerShape = std::nullopt;
};

// The program's connection to its readers, one per run of the windows, the
// command line or a test: the serial and network links, the line they share,
// link readiness, the whole-answer exchange with the current reader, the
// current reader and its selection, and what the status bar and the command
// rules are computed from. Windows and the command line reach readers only
// through the session and the engines built on it.
class ReaderSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderSession)
  public:
    explicit ReaderSession(AppContext& ctx, QObject* parent = nullptr);
    ~ReaderSession() override;

    AppContext& ctx() const { return m_ctx; }
    // The links, for what the windows show of them (port, connection, login).
    // Engines reach readers through the exchanges below, never the links.
    SerialLink& serial() const { return *m_serial; }
    NetLink& net() const { return *m_net; }

    // --- the line -------------------------------------------------------
    // Whether an exchange holds the line or waits on it (either link).
    bool lineBusy() const;
    void tellLineBusy();
    // Both links' lock and nesting guard (LineLock takes it).
    LineGuard& guard() const { return *m_guard; }

    // --- the line between programs ----------------------------------------
    // A link takes the claim of its line (a serial device, a network
    // reader's address) as it opens: a line another Tikora program holds is
    // refused. What another program is told about this one while it holds a
    // line: "tikora-cli poll --all".
    static void setProcessPurpose(const QString& purpose);
    // A run that keeps its line to the end (the command line): the line of
    // the configured link (the serial port, or the current network reader) is
    // taken now, before a command opens it, and every line the links take
    // stays taken until the session ends. A line another program holds is
    // waited for up to `waitSeconds`, and the operator is told so (notify).
    // False when it stayed held: lineRefusal() says by whom.
    // `stop` (when given) ends a wait early (refused).
    bool holdLineForRun(int waitSeconds, const std::function<bool()>& stop = {});
    // "The line /dev/ttyS0 is in use by ... (process 4711, since ...)." when a
    // link last found its line held by another program; empty otherwise.
    QString lineRefusal() const;

    // --- link readiness -------------------------------------------------
    // Called without holding the line: a selection window may open, and a
    // network reader connected from there must be able to greet.
    //
    // The serial link is ready for a command to CurrentReader. On RS485 with
    // no reader chosen the reader selection is offered first; a port that
    // does not open is reported. Always false on TCP/IP.
    bool EnsurePortOpen();
    // The network link is ready. When it is not, the operator is told to
    // connect and the network reader selection is offered; the result is
    // false then, also when a connection was made from there.
    bool EnsureConnected();
    // EnsureConnected on TCP/IP, EnsurePortOpen on the serial interfaces.
    bool EnsureLinkReady();
    bool OpenPort();
    bool ClosePort();
    bool portOpen() const;
    // The serial port opened on `port` with `settings` for a tool that tries
    // line settings other than the configured ones (detection, line changes),
    // and the tool's next settings; see SerialLink::openAt. False with the
    // reason in `error`. ClosePort ends the tool's use.
    bool openSerialAt(int port, const QString& settings, QString* error);
    bool changeSerialSettings(const QString& settings, QString* error);

    // Click on the port image: serial: close when open, else open (quietly);
    // TCP/IP: Disconnect when connected; otherwise the caller opens the
    // network reader selection (not modal).
    enum class Toggle { Done, Busy, ChooseNetReader };
    Toggle TogglePort();

    // Starts connecting to CurrentNetReader (greeting and login follow).
    void Connect();
    void Disconnect();
    // The login window's login with typed credentials; nothing is stored.
    bool NetLogin(const QString& user, const QString& password);
    // Connects to CurrentNetReader and waits for the greeting and the stored
    // login (the command line, the polls of network readers and the tests).
    // A reader that does not take the connection within the network wait
    // (3 x Timing::netAttemptMs) is given up: Unreachable. `giveUp` (Stop)
    // ends the wait early: Failed.
    enum class Connection { Up, NoReader, Failed, NoGreeting, LoginRefused, Unreachable };
    Connection connectAndWait(const std::function<bool()>& giveUp = {});

    // --- the current reader ----------------------------------------------
    // Whether commands to the current reader go in addressed frames (RS485
    // with a reader address).
    bool isAddressed() const;
    // RS485: the reader at `address` (a row of the directory) becomes the
    // current reader; `asDefault` also stores it as the default. Choosing the
    // current reader again changes and stores nothing. Refused when `address`
    // is no reader address.
    std::optional<Problem> selectReader(const QVariant& address, const QString& id, bool asDefault);
    void clearReaderSelection();
    // RS232: the reader's name, the current one and the default.
    bool setSerialReaderId(const QString& id);
    // TCP/IP: the network reader at `ipAddress` (its name and login from the
    // directory) becomes the current one; `asDefault` also stores it.
    bool chooseNetReader(const QString& ipAddress, bool asDefault);
    void clearNetReader();

    // --- exchanges: the caller holds the line (LineLock) --------------------
    // Every byte to a reader goes out here: the text checked (see
    // readerTextFault), framed for the target, written through the link of
    // the target, and seen by the byte trace. A target's commands go on the
    // link it names whatever the configured interface.
    //
    // The current reader as a target: the network reader on TCP/IP, the
    // reader at CurrentReader.Address on RS485, the unaddressed reader on RS232.
    ReaderTarget currentTarget() const;
    // The frame of `text` for the current reader on the configured interface.
    QByteArray frame(const QByteArray& text, bool serialProgramming = false,
                     NetLineEnd netLineEnd = NetLineEnd::Cr) const;
    // One command and its whole answer: input left over from an earlier
    // exchange is dropped, the command framed and sent, the answer read.
    // Nothing when it could not be sent (the send has reported it).
    std::optional<Answer> exchange(const ReaderTarget& target, const ReaderRequest& request);
    std::optional<Answer> exchange(const ReaderRequest& request)
    {
        return exchange(currentTarget(), request);
    }
    // The command checked, framed and sent, no answer read. A refused text
    // is reported with its character and position; so is a failed send.
    bool send(const ReaderTarget& target, const ReaderRequest& request);
    bool send(const ReaderRequest& request) { return send(currentTarget(), request); }
    // A further answer to the command sent last (the entries of a list).
    Answer receive(const ReaderTarget& target, const AnswerShape& shape);
    // The ACK an addressed reader waits for after a data answer; on other
    // lines, the confirmation a reader takes as it is.
    bool acknowledge(const ReaderTarget& target);
    bool acknowledge() { return acknowledge(currentTarget()); }
    // Drops input that waits on the target's link (a late answer).
    void discardInput(const ReaderTarget& target);
    void discardInput() { discardInput(currentTarget()); }
    // Whether input waits on the target's link that no exchange has taken.
    bool hasPendingInput(const ReaderTarget& target) const;

    // --- the byte trace ----------------------------------------------------
    // Every byte of both links goes to the file the setting Application/
    // "Trace File" names (nothing when it is empty); it is followed whenever a
    // link opens or a command is sent. A file that cannot be written is
    // reported once.
    const ByteTrace& trace() const { return *m_trace; }
    // While it lives, what is sent carries a password: the trace writes its
    // length only.
    class SecretSend
    {
      public:
        explicit SecretSend(ReaderSession& session, bool secret = true);
        ~SecretSend();
        SecretSend(const SecretSend&) = delete;
        SecretSend& operator=(const SecretSend&) = delete;

      private:
        ByteTrace& m_trace;
    };

    // --- what the windows show -------------------------------------------
    CommandState commandState() const;

  signals:
    // What the status bar shows may have changed (port, connection, reader).
    void stateChanged();
    // The line was taken or released.
    void busyChanged(bool busy);
    // Panel 5 of the status bar: a line error, "Connecting to: ...", "Status: ".
    void statusTextChanged(const QString& text);
    void connectedChanged(bool up);
    // The stored login was refused: the login window opens (not modal).
    void loginWindowRequested();

  private:
    void followTraceSetting();
    std::optional<QByteArray> checkedText(const ReaderRequest& request) const;
    QByteArray frameFor(const ReaderTarget& target, const QByteArray& text, bool serialProgramming,
                        NetLineEnd netLineEnd) const;
    bool write(const ReaderTarget& target, const QByteArray& bytes);

    AppContext& m_ctx;
    LineGuard* m_guard = nullptr;
    SerialLink* m_serial = nullptr;
    NetLink* m_net = nullptr;
    std::unique_ptr<ByteTrace> m_trace; // outlives the links: the destructor deletes them first
    QString m_traceRefused;             // the file last reported as not writable
};

} // namespace tikora
