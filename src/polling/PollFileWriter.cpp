#include "polling/PollFileWriter.h"

#include "link/LogFiles.h"
#include "polling/PollFile.h"

namespace tikora {

PollFileWriter::~PollFileWriter()
{
    close();
}

bool PollFileWriter::open(AppContext& ctx, const QString& path)
{
    close();
    const QMutexLocker lock(&m_mutex);
    m_path = path;
    m_file = openPollFileAt(ctx, path);
    if (!m_file)
        return false;
    // Other programs see that a poll writes the file (the editor does not
    // save over it). Another poll of this day may hold the lock: its records
    // and ours are appended whole lines either way.
    lockForWriting(m_file->handle());
    m_identity = identityOfHandle(m_file->handle());
    m_end = m_file->size();
    return true;
}

bool PollFileWriter::isOpen() const
{
    const QMutexLocker lock(&m_mutex);
    return m_file != nullptr;
}

QString PollFileWriter::path() const
{
    const QMutexLocker lock(&m_mutex);
    return m_path;
}

std::optional<PollFileWriter::Written> PollFileWriter::write(AppContext& ctx, const QString& text)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_file || !WriteFileLine(ctx, m_file, text))
        return std::nullopt;
    Written written{fileLineOf(text.toLatin1()), 0};
    m_end += written.line.size();
    written.end = m_end;
    return written;
}

bool PollFileWriter::sync(QString* why)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_file) {
        *why = QStringLiteral("the poll file is not open");
        return false;
    }
    return syncToDisk(*m_file, why);
}

bool PollFileWriter::intact(const std::optional<Written>& last)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_file || !m_identity)
        return true; // nothing written that could be lost
    const auto open = identityOfHandle(m_file->handle());
    const auto named = identityOfPath(m_path);
    bool intact =
        open && open->links > 0 && named && named->sameFile(*m_identity) && open->sameFile(*m_identity);
    if (intact && last) {
        // What was written is still there, up to the reader's last record.
        QFile check(m_path);
        intact = check.open(QIODevice::ReadOnly) && check.size() >= m_end &&
                 check.seek(last->end - last->line.size()) && check.read(last->line.size()) == last->line;
    }
    return intact;
}

void PollFileWriter::close()
{
    const QMutexLocker lock(&m_mutex);
    if (m_file) {
        QString ignored;
        syncToDisk(*m_file, &ignored);
        m_file->close();
        m_file.reset();
    }
    m_identity.reset();
}

} // namespace tikora
