#pragma once

#include "TestHome.h"
#include "attendance/ClockImport.h"

#include <QSqlDatabase>
#include <QStringList>

namespace tikora::test {

// A program folder with a companion database of one product, on SQLite or
// on the PostgreSQL server the test script starts (TIKORA_TEST_PSQL_URL and
// TIKORA_TEST_PSQL_PASSWORD; a database of its own, dropped afterwards).
class CompanionFixture final
{
    Q_DISABLE_COPY_MOVE(CompanionFixture)
  public:
    enum class Backend { SQLite, PostgreSQL };

    CompanionFixture(Product product, Backend backend);
    ~CompanionFixture();

    // Whether the database is there and open; otherwise `problem` says why.
    bool ready() const { return m_ready; }
    QString problem;
    static bool postgresAvailable();

    AppContext& ctx() { return *home.ctx; }
    ScriptedOperator& op() { return home.op; }
    QSqlDatabase db() const;
    Product product() const { return m_product; }

    // The work-week rules the import and the hours use.
    void setRules(int workDay, const QTime& dayStart, int roundTotal = 5);
    void addPeople(const QStringList& ids);
    // Runs a statement; fails the test when it fails.
    void exec(const QString& sql);

    QString clockFilePath() const;
    void writeClockFile(const QStringList& lines);
    // Writes Clock.txt and imports it.
    ImportResult import(const QStringList& lines);

    // [Time Attendance] as "ID date wN in-out" (Pelto adds " dateout H:MM"),
    // by person, date and clock-in.
    QStringList records() const;
    // [Hours Worked] as "ID date wN straight overtime", by person and date.
    QStringList hours() const;

    TestHome home;

  private:
    Product m_product;
    Backend m_backend;
    bool m_ready = false;
    QString m_pgDatabase; // the database of this fixture on the server
};

} // namespace tikora::test
