#pragma once

#include "ScriptedOperator.h"
#include "core/AppContext.h"

#include <QTemporaryDir>
#include <memory>

namespace tikora::test {

// Timing shrunk for tests: the fixed waits still happen, only shorter.
Timing fastTiming();

// A program folder in a temporary directory with a fresh settings database,
// and a context started on it.
class TestHome final
{
  public:
    explicit TestHome(Timing timing = fastTiming(), bool withDatabase = true);

    QString path() const { return m_dir.path(); }
    QString databasePath() const;
    // Writes Registry rows before start() (key, field, value triples).
    void put(const QString& key, const QString& field, const QString& value);
    // Runs the start-up steps on this folder; returns their result.
    bool start();

    ScriptedOperator op;
    FixedClock clock;
    std::unique_ptr<AppContext> ctx;

  private:
    QTemporaryDir m_dir;
};

} // namespace tikora::test
