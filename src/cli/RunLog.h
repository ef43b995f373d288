#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tikora {

class AppContext;

// The log of polling runs, Runs.log in the program folder: for each run a
// line per reader and a line for the run, so that a site sees what the night
// poll did without its terminal. Each line starts with the time the run ended
// and its command:
//
//   2026-12-13 02:00:05 | poll --all --purge | Reader at address 001 | 1500 records | complete | erased
//   2026-12-13 02:00:05 | poll --all --purge | run | 3 readers, 0 not complete | 3500 records | exit 0
class RunLog
{
  public:
    RunLog(const AppContext& ctx, QString command);

    void add(const QStringList& fields);
    // Writes the lines; "" when they were written, else why not.
    QString write() const;

    static QString fileName() { return QStringLiteral("Runs.log"); }

  private:
    QString m_path;
    QString m_head;
    QStringList m_lines;
};

} // namespace tikora
