#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tikora {

// A claim on a reader line that every Tikora process of this computer sees:
// the windows, the command line and the scheduled runs. A serial device or a
// network reader's address is one line; two processes never talk on it at
// once. The claim is an flock on a small file in the lock folder, so a
// process that dies (killed, power cut in the middle of a night poll) gives
// its lines back by itself: no stale lock to clean. Within one process a
// line is shared (the network readers polled side by side beside the chain,
// a run that keeps the line its link opened): the line lock keeps exchanges
// apart there. Links take their lines through LinkClaims.
class LineClaim
{
  public:
    // Who holds a line, as the holder wrote it into the lock file.
    struct Holder
    {
        qint64 pid = 0;
        QString purpose; // "a scheduled poll (tikora-cli poll --all)"
        QDateTime since;
    };

    // `line`: a serial device path (symbolic links are followed, so two names
    // of one device are one line) or a network reader's netLine().
    explicit LineClaim(const QString& line);
    ~LineClaim();
    LineClaim(const LineClaim&) = delete;
    LineClaim& operator=(const LineClaim&) = delete;

    const QString& line() const { return m_line; }

    // Takes the line when no other process holds it.
    bool tryTake();
    // Waits up to `waitMs` for the line, checking every `stepMs`; `stop`
    // (when given) ends the wait early.
    bool take(int waitMs, int stepMs = 250, const std::function<bool()>& stop = {});
    // Takes the line, and while another process holds it waits up to
    // `waitSeconds`, telling `tell` "<busy text> Waiting up to N seconds for
    // it." and, when the wait ends refused, "<busy text> Gave up after N
    // seconds.". Without `tell`: refused at once, nothing told. `stop` (when
    // given) ends the wait early, refused and without the "Gave up".
    bool takeWaiting(int waitSeconds, const std::function<void(const QString&)>& tell,
                     const std::function<bool()>& stop = {});
    void release();
    bool held() const { return m_held; }

    // What this process is, as a refused process is told: "Tikora",
    // "tikora-cli poll --all --purge".
    static void setProcessPurpose(const QString& purpose);

    // The holder of the line as written in its lock file (none when the line
    // is free or the holder wrote nothing).
    std::optional<Holder> holder() const;

    // "The line /dev/ttyS0 is in use by a scheduled poll (process 4711, since
    // 02:00:05)." for a refusal.
    QString busyText() const;

    // The folder of the lock files: TIKORA_LOCK_DIR when set (tests), else
    // /run/lock (shared by all users on Debian), else the temporary folder.
    static QString lockFolder();
    // The lock file of a line.
    static QString lockFile(const QString& line);
    // The line a serial device stands for: its real device.
    static QString serialLine(const QString& device);
    // The line of a network reader: the address its host name resolves to
    // (the name itself when it does not resolve) and the port.
    static QString netLine(const QString& host, quint16 port);

  private:
    QString m_line;
    QString m_path;
    bool m_held = false;
};

// The claims of one link (a serial device, a network connection): the only
// place a link's line is claimed. The line is taken as the link opens on it
// and given back as it closes; another program's line is refused at once.
// A run that holds its lines to its end (the command line) makes every line
// the link took stay taken until the link goes, and waits for a line another
// program holds, saying so.
class LinkClaims
{
  public:
    LinkClaims() = default;
    LinkClaims(const LinkClaims&) = delete;
    LinkClaims& operator=(const LinkClaims&) = delete;
    ~LinkClaims();

    // From now on: lines are kept until the link goes, and a held line is
    // waited for up to `waitSeconds` (see LineClaim::takeWaiting) or until
    // `stop` says so.
    void holdForRun(int waitSeconds, std::function<void(const QString&)> tell,
                    std::function<bool()> stop = {});
    // Takes `line` for the link (again: nothing changes). False when another
    // program holds it; refusal() says who.
    bool take(const QString& line);
    // The link closed: its line is given back, unless the run keeps it.
    void release();
    // Whether the link holds the line it is open on.
    bool holds() const { return m_current != nullptr; }
    // "The line ... is in use by ... ." when the last take was refused; empty otherwise.
    const QString& refusal() const { return m_refusal; }

  private:
    std::unique_ptr<LineClaim> m_current;
    std::vector<std::unique_ptr<LineClaim>> m_kept;
    bool m_holdForRun = false;
    int m_waitSeconds = 0;
    std::function<void(const QString&)> m_tell;
    std::function<bool()> m_stop;
    QString m_refusal;
};

} // namespace tikora
