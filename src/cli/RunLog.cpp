/*
 * Collects one line per add call, each prefixed by the construction time and the
 * whitespace-collapsed command, and appends them all to Runs.log in the program folder when write
 * is called.
 */
#include "cli/RunLog.h"

#include "core/AppContext.h"
#include "core/Clock.h"

#include <QFile>

namespace tikora {

RunLog::RunLog(const AppContext& ctx, QString command)
    : m_path(ctx.ProgramFolder + fileName()),
      m_head(ctx.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" | ") +
             command.simplified())
{
}

void RunLog::add(const QStringList& fields)
{
    QStringList clean;
    // '|' becomes '/' so the separator stays unambiguous, and simplified folds newlines so each
    // field stays on one line.
    for (QString field : fields)
        clean << field.replace(QLatin1Char('|'), QLatin1Char('/')).simplified();
    m_lines << m_head + QStringLiteral(" | ") + clean.join(QStringLiteral(" | "));
}

QString RunLog::write() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return QStringLiteral("Cannot write the log of runs %1: %2").arg(m_path, file.errorString());
    // One write for the run: two runs that end together do not mix their lines.
    const QByteArray text = (m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (file.write(text) != text.size() || !file.flush())
        return QStringLiteral("Cannot write the log of runs %1: %2").arg(m_path, file.errorString());
    return {};
}

} // namespace tikora
