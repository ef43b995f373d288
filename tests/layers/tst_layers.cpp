// The layers of the program: every file includes only headers of its own
// layer and the layers below it (cmake/Layers.txt), no window or command-line
// file takes the line lock or frames a command, and the check itself catches
// a wrong include.
#include "LayerCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tikora::test;

namespace {

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString sourceDir()
{
    return qEnvironmentVariable("TIKORA_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("TIKORA_BINARY_DIR");
}

QStringList texts(const QList<LayerViolation>& violations)
{
    QStringList result;
    for (const LayerViolation& v : violations)
        result << v.text();
    return result;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        QVERIFY2(!sourceDir().isEmpty() && !binaryDir().isEmpty(), "run through ctest");
        const auto table = parseLayerTable(readFile(sourceDir() + "/cmake/Layers.txt"));
        QVERIFY(table);
        m_table = *table;
        m_sources = parseSourceList(readFile(binaryDir() + "/layers/sources.txt"));
        QVERIFY(m_sources.size() > 100);
    }

    void everyFileKeepsToItsLayer()
    {
        const auto violations = checkLayers(m_table, m_sources, sourceDir() + "/src", readFile);
        QVERIFY2(violations.isEmpty(), qPrintable(texts(violations).join('\n')));
    }

    // The protocol is pure: it links and includes the core only.
    void protocolUsesTheCoreOnly()
    {
        QCOMPARE(m_table.engines.value("protocol"), QStringList{"core"});
        for (const LayeredSource& source : m_sources) {
            if (source.layer == QLatin1String("protocol"))
                QCOMPARE(source.kind, QStringLiteral("engine"));
        }
    }

    void noWindowOrCommandLineFileTakesTheLine()
    {
        const auto violations = checkFrontEndWords(m_sources, readFile);
        QVERIFY2(violations.isEmpty(), qPrintable(texts(violations).join('\n')));
    }

    // The check itself: a real protocol file with one deliberate wrong
    // include (a link header) is caught, and nothing else in it is.
    void checkCatchesAWrongInclude()
    {
        QString framing;
        for (const LayeredSource& source : m_sources) {
            if (source.path.endsWith(QLatin1String("/src/protocol/Framing.cpp")))
                framing = source.path;
        }
        QVERIFY(!framing.isEmpty());
        const auto withWrongInclude = [&](const QString& path) {
            const QString text = readFile(path);
            return path == framing ? text + "\n#include \"link/SerialLink.h\"\n" : text;
        };
        const auto violations = checkLayers(m_table, m_sources, sourceDir() + "/src", withWrongInclude);
        QCOMPARE(
            texts(violations),
            QStringList{"protocol/Framing.cpp: \"link/SerialLink.h\" belongs to layer link, which protocol "
                        "(engine) may not use"});
    }

    // The rules on a small tree: what an engine and a window may include.
    void rules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("include");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("engine, own layer") << "engine"
                                           << "session"
                                           << "session/ReaderSession.h" << true;
        QTest::newRow("engine, layer below") << "engine"
                                             << "session"
                                             << "link/SerialLink.h" << true;
        QTest::newRow("engine, layer above") << "engine"
                                             << "link"
                                             << "session/ReaderSession.h" << false;
        QTest::newRow("engine, layer beside") << "engine"
                                              << "polling"
                                              << "config/Detection.h" << false;
        QTest::newRow("engine, own window header") << "engine"
                                                   << "session"
                                                   << "session/frmSendCmd.h" << false;
        QTest::newRow("window, window of a layer below") << "windows"
                                                         << "polling"
                                                         << "session/frmSendCmd.h" << true;
        QTest::newRow("window, a layer its windows may use") << "windows"
                                                             << "polling"
                                                             << "config/Detection.h" << true;
        QTest::newRow("engine, what only the windows may use") << "engine"
                                                               << "polling"
                                                               << "config/Detection.h" << false;
        QTest::newRow("not a file of the program") << "engine"
                                                   << "core"
                                                   << "readersim/Simulator.h" << true;
    }
    void rules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, layer);
        QFETCH(QString, include);
        QFETCH(bool, allowed);
        const auto table =
            parseLayerTable("core:\nlink: core\nsession: core link\npolling: core link session | "
                            "config\nconfig: core link session\n");
        QVERIFY(table);
        const QString root = "/tree/src";
        const QList<LayeredSource> sources = {
            {kind, layer, root + "/" + layer + "/File.cpp"},
            {"engine", "session", root + "/session/ReaderSession.h"},
            {"windows", "session", root + "/session/frmSendCmd.h"},
            {"engine", "link", root + "/link/SerialLink.h"},
            {"engine", "config", root + "/config/Detection.h"},
        };
        const QString first = sources.first().path;
        const auto contents = [&](const QString& path) {
            return path == first ? "#include \"" + include + "\"\n" : QString();
        };
        QCOMPARE(checkLayers(*table, sources, root, contents).isEmpty(), allowed);
    }

  private:
    LayerTable m_table;
    QList<LayeredSource> m_sources;
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
