#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace tikora {

// A claim on a reader line that every Tikora process of this computer sees:
// the windows, the command line and the scheduled runs. A serial device or a
// network reader's address is one line; two processes never talk on it at
// once. The claim is an flock on a small file in the lock folder, so a
// process that dies (killed, power cut in the middle of a night poll) gives
// its lines back by itself: no stale lock to clean. Within one process a
// line is shared (the command line takes it before the link opens it): the
// line lock keeps exchanges apart there.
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

} // namespace tikora
