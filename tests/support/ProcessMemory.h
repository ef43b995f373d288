#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tikora::test {

// A field of a process's /proc status in KiB (resident size by default; the
// own process when `pid` is 0); -1 where there is no /proc.
inline long residentKiB(qint64 pid = 0, const char* field = "VmRSS:")
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace tikora::test
