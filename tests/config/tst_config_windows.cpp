/*
 * Declares a Qt test class with no test slots and runs it through QTEST_MAIN.
 */
#include <QTest>
class TestConfigWindows final : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestConfigWindows)
#include "tst_config_windows.moc"
