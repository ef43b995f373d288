#pragma once

#include "core/SharedFile.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

namespace tikora {

class AppContext;

// The day's poll file as one poll run writes it. Every reader of the run
// appends through the one writer, also readers polled side by side on threads
// of their own: lines of different readers may follow each other in any
// order, but each line goes in whole. Each reader keeps where its own last
// record went, so that before it is erased the file can be checked to still
// hold that record (see intact()).
class PollFileWriter final
{
    Q_DISABLE_COPY_MOVE(PollFileWriter)
  public:
    // One record line in the file: its bytes and where they end.
    struct Written
    {
        QByteArray line;
        qint64 end = 0;
    };

    PollFileWriter() = default;
    ~PollFileWriter();

    // Opens `path` for appending and takes the writer's lock on it; shows the
    // error through ctx's operator when it cannot be opened.
    bool open(AppContext& ctx, const QString& path);
    bool isOpen() const;
    QString path() const;
    // Writes one record line and flushes it. A failure is put to ctx's
    // operator (Retry or Cancel); Cancel closes the file for every reader of
    // the run. Nothing when the line is not in the file.
    std::optional<Written> write(AppContext& ctx, const QString& text);
    // Pushes everything written down to the disk; otherwise says why.
    bool sync(QString* why);
    // Whether the path still names the file this run writes (same device and
    // inode, still linked), at least as long as everything written, and
    // holding `last` (a reader's last record) where it was written.
    bool intact(const std::optional<Written>& last);
    void close();

  private:
    mutable QMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    QString m_path;
    std::optional<FileIdentity> m_identity;
    qint64 m_end = 0; // the size at the start and every line written since
};

} // namespace tikora
