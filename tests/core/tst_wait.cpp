// The waiting helpers: events keep flowing, deadlines hold.
#include "core/Wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace tikora;

class TestWait : public QObject
{
    Q_OBJECT
  private slots:
    void pumpUntilSeesEventsAndDeadlines()
    {
        bool fired = false;
        QTimer::singleShot(30, this, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(pumpUntil([&] { return fired; }, 5000));
        QVERIFY(clock.elapsed() < 4000);

        clock.restart();
        QVERIFY(!pumpUntil([] { return false; }, 120));
        QVERIFY(clock.elapsed() >= 120);
    }

    void pauseWaitsItsTime()
    {
        QElapsedTimer clock;
        clock.start();
        pause(80);
        QVERIFY(clock.elapsed() >= 80);
        pause(0);
    }

    void pumpUntilDoesNotSpin()
    {
        // A silent wait sleeps: a second of waiting costs far less than a second of CPU.
        std::clock_t before = std::clock();
        pumpUntil([] { return false; }, 1000);
        const double cpu = double(std::clock() - before) / CLOCKS_PER_SEC;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
    }
};

QTEST_GUILESS_MAIN(TestWait)
#include "tst_wait.moc"
