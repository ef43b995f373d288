#pragma once

#include "core/AppContext.h"
#include "polling/PollFile.h"

#include <QFile>
#include <QStringList>

namespace tikora::test {

// The lines of today's poll file in the data folder; "<unterminated>" when it
// does not end with a line end.
inline QStringList pollFileLines(const AppContext& ctx)
{
    QFile file(ctx.DataFolder + pollFileName(ctx.clock.now().date()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    if (!text.isEmpty() && !text.endsWith(QLatin1String("\r\n")))
        return {QStringLiteral("<unterminated>")};
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

// The CR LF lines of a file the program wrote (a list or schedule read
// back); nothing when it is missing.
inline QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace tikora::test
