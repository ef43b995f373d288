#pragma once

#include "core/Problem.h"
#include "session/ReaderSession.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tikora {

class AppContext;
class ReaderSession;

// The candidate lists of the detection: 0 low rates, 1 high rates.
enum class DetectList { Low = 0, High = 1 };

// "Low(300,600,1200,2400)" and "High(4800,9600,19200)".
QStringList DetectListEntries();
// The settings a list tries, by index ("4800,n,8,1", "4800,o,7,1", ...).
// A run tries them from the last index down.
QStringList DetectCandidates(DetectList list);

inline const QString DetectFailedText =
    QStringLiteral("Unable to detect reader settings. Please select different parameters and try again!");

// The version request used as the probe: unaddressed "V" and CR; addressed
// the byte address + 128, STX, "V", ETX. No NUL marker. An unaddressed
// reader's answer is whole when the line goes quiet.
ReaderRequest ProbeRequest();
QByteArray ProbeFrame(int address);
// A reply counts when it is longer than 5 characters.
bool ReplyCounts(const QByteArray& reply);
// "1,9600,n,8,1,5"; address -1 for a reader found without addressing.
QString DetectResultText(int port, const QString& settings, int address);
// The five lines of the found message, joined by CR LF.
QString DetectFoundMessage(const QString& portLabel, const QString& settings, int address);

struct DetectRequest
{
    int port = 1;
    QString portLabel; // as the port list shows it ("Com1"); "" gives "Com<port>"
    DetectList list = DetectList::High;
    bool addressed = false;
    int rangeFrom = 0;
    int rangeTo = 0;
};

// The probe the search is at: "Trying Com1: 9600,n,8,1, address 005".
QString DetectProbeText(const DetectRequest& request, const QString& settings, int address);
// DetectFailedText and, on a second paragraph, what the search tried: the
// port, the rates, the data bits and parities, and the addresses.
QString DetectFailedMessage(const DetectRequest& request);

struct DetectOutcome
{
    QString result;   // "" when nothing was found
    QString settings; // the settings that worked
    int address = -1;
    QString message; // the last message shown
    int probes = 0;
    bool stopped = false; // Cancel or Close
    bool failed = false;  // an error stopped the search (reported with ShowError)
    bool found() const { return !result.isEmpty(); }
};

// The search for a reader's line settings on one serial port. Runs on the
// calling thread and holds the line meanwhile; every wait processes events,
// so stop() from a button takes effect after the probe that is running. The
// operator sees the busy pointer, the found message or DetectFailedText; an
// error (the port does not open, a setting is refused) is reported with
// ShowError.
//
// The main port is left as it is: the window closes it at loading (and the
// command line around the run).
class SettingsDetector final
{
    Q_DISABLE_COPY_MOVE(SettingsDetector)
  public:
    explicit SettingsDetector(ReaderSession& session);

    DetectOutcome run(const DetectRequest& request);
    void stop() { m_stop = true; }
    bool running() const { return m_running; }

    // Called after each probe with the settings and address (-1 unaddressed)
    // it was sent with.
    std::function<void(const QString& settings, int address)> onProbe;
    // Called before each probe, so that the operator sees what is tried.
    std::function<void(const QString& probe)> beforeProbe;

  private:
    ReaderSession& m_session;
    AppContext& m_ctx;
    bool m_stop = false;
    bool m_running = false;
};

// One run for the command line or any other caller without a window: the
// main port, when open, is closed for the run and opened again afterwards.
// `onProbe` as SettingsDetector::onProbe.
DetectOutcome
DetectReaderSettings(ReaderSession& session, const DetectRequest& request,
                     const std::function<void(const QString& settings, int address)>& onProbe = {});

// The reader's line as it is now and as it shall be: Set of the "Reader
// Communication Settings" tab.
struct SetLineRequest
{
    int port = 1;
    QString currentBaud = QStringLiteral("9600");
    int currentDataParity = 0; // 0 n,8  1 e,7  2 o,7 (see linechoice::tailOf)
    int currentAddress = -1;   // -1 none
    QString newBaud = QStringLiteral("9600");
    int newDataParity = 0;
    int newAddress = -1; // -1 none
};

struct SetLineOutcome
{
    bool opened = false;
    bool completed = false; // every command needed was sent
    QStringList commands;   // the command texts sent, in order
    QStringList answers;    // the outcome of each addressed command ("" when nothing came)
};

// "IB" and the rate's digit ("IB6" for 9600); "" for a rate the reader
// does not know.
QString BaudCommand(const QString& baud);
// "IBN", "IBE", "IBO" for data-bits/parity index 0, 1, 2.
QString DataParityCommand(int dataParityIndex);
// "IA" and the address as three digits.
QString AddressCommand(int address);
// The frame of a line-change command: NUL, text and CR without an address;
// address + 128, STX, NUL, text, ETX with one.
QByteArray SetCommandFrame(int address, const QString& text);

// Closes the main port, opens the tools' own port with the current line,
// sends the commands that change the reader's baud rate, data bits and
// parity, and address, and closes the port again. Each addressed command's
// outcome is shown ("Command Acknowledged!", ...); a failed send is reported
// with ShowError and ends the run. The application's settings do not change
// and the main port stays closed.
SetLineOutcome SetReaderLine(ReaderSession& session, const SetLineRequest& request);

// The command line's set-line: from the current settings (CommSettings.Port,
// .Settings, CurrentReader.Address) to `baud`, `dataParity` ("n8", "e7" or
// "o7") and `address` ("none" or a reader address). Refused when an argument
// is not usable (nothing is sent then); nothing when it ran.
std::optional<Problem> SetLineFromCurrent(ReaderSession& session, const QString& baud,
                                          const QString& dataParity, const QString& address,
                                          SetLineOutcome* outcome);

} // namespace tikora
