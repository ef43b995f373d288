// The layers of the program: every file includes only headers of its own
// layer and the layers below it (cmake/Layers.txt), no engine includes a
// widget, GUI or printing header, the table names only edges in use, no
// window or command-line file takes the line lock or frames a command, only
// the session names the link primitives, and the check itself catches each
// kind of hole planted in a small tree.
#include "LayerCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tikora::test;

namespace {

// A missing or unreadable file reads as an empty string, which every check treats as a file with
// no includes and no words; this function also serves as the contents callback for the real tree.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value is empty when the variable is unset, and initTestCase refuses that case.
QString sourceDir()
{
    return qEnvironmentVariable("TIKORA_SOURCE_DIR");
}

// This is the directory that layers/sources.txt is read from.
QString binaryDir()
{
    return qEnvironmentVariable("TIKORA_BINARY_DIR");
}

// Turns violations into their one-line texts for QCOMPARE and for failure messages.
QStringList texts(const QList<LayerViolation>& violations)
{
    QStringList result;
    for (const LayerViolation& v : violations)
        result << v.text();
    return result;
}

} // namespace

// initTestCase fills the three members before the first test slot runs, and the slots that check
// the real tree read them from there.
class TestLayers : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        // Without both directories the reads below would return empty text, and every check on the
        // real tree would pass on nothing.
        QVERIFY2(!sourceDir().isEmpty() && !binaryDir().isEmpty(), "run through ctest");
        const auto table = parseLayerTable(readFile(sourceDir() + "/cmake/Layers.txt"));
        // A malformed line in Layers.txt fails here, not in a later slot.
        QVERIFY(table);
        m_table = *table;
        m_sources = parseSourceList(readFile(binaryDir() + "/layers/sources.txt"));
        // A missing or cut-down source list would let every later check pass on nothing; more than
        // a hundred entries marks a real list.
        QVERIFY(m_sources.size() > 100);
        // The known names catch a wrong headers path, which would leave only the five module names
        // and let widget includes through. QString must stay out because core names are removed
        // from the set.
        m_windowHeaders = windowModuleHeaders(QLibraryInfo::path(QLibraryInfo::HeadersPath));
        for (const char* name :
             {"QMessageBox", "QtWidgets/QMessageBox", "qmessagebox.h", "QtGui/QColor", "QPrinter"})
            QVERIFY2(m_windowHeaders.contains(name), name);
        QVERIFY(!m_windowHeaders.contains("QString"));
    }

    void everyFileKeepsToItsLayer()
    {
        // Checks the real tree, reading each file from disk by its listed path.
        const auto violations =
            checkLayers(m_table, m_sources, sourceDir() + "/src", m_windowHeaders, readFile);
        QVERIFY2(violations.isEmpty(), qPrintable(texts(violations).join('\n')));
    }

    void theTableNamesOnlyEdgesInUse()
    {
        // Fails when Layers.txt lists an edge that no include uses, and names each such edge.
        const QStringList unused = unusedEdges(m_table, m_sources, sourceDir() + "/src", readFile);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join('\n')));
    }

    void onlyTheSessionNamesTheLinkPrimitives()
    {
        // Without SendSerial in the table the planted case below could not be caught, so this
        // guards the plant.
        QVERIFY(m_table.primitives.contains("SendSerial"));
        const auto violations = checkLinePrimitives(m_table, m_sources, sourceDir() + "/src", readFile);
        QVERIFY2(violations.isEmpty(), qPrintable(texts(violations).join('\n')));

        // The table allows them in no engine file: a send planted in the
        // poll engine, as it stands on the disk, is caught.
        const auto planted = [](const QString& path) {
            QString text = readFile(path);
            if (path.endsWith("/src/polling/PollEngine.cpp"))
                text += "\nbool planted(ReaderSession& s) { return s.serial().SendSerial(\"l\\r\"); }\n";
            return text;
        };
        // The whole list is compared, so this also asserts that no other file is reported, that
        // polling is not in the allowed list, and that the file is named relative to src.
        QCOMPARE(
            texts(checkLinePrimitives(m_table, m_sources, sourceDir() + "/src", planted)),
            QStringList{"polling/PollEngine.cpp: \"SendSerial\" is a primitive of the link layer: only the "
                        "session names it"});
    }

    // The protocol is pure: it links and includes the core only.
    void protocolUsesTheCoreOnly()
    {
        // Exactly core: a second entry fails the comparison.
        QCOMPARE(m_table.engines.value("protocol"), QStringList{"core"});
        for (const LayeredSource& source : m_sources) {
            // Any protocol file of the windows kind fails here.
            if (source.layer == QLatin1String("protocol"))
                QCOMPARE(source.kind, QStringLiteral("engine"));
        }
    }

    void noWindowOrCommandLineFileTakesTheLine()
    {
        // Front-end words are searched in the raw text, so a window or cli file that names
        // LineClaim even in a comment fails here.
        const auto violations = checkFrontEndWords(m_sources, readFile);
        QVERIFY2(violations.isEmpty(), qPrintable(texts(violations).join('\n')));

        // The run's line is claimed by the links: a claim of its own planted
        // in the command line is caught.
        const auto planted = [](const QString& path) {
            QString text = readFile(path);
            if (path.endsWith("/src/cli/main.cpp"))
                text += "\nvoid planted() { LineClaim claim(\"/dev/ttyS0\"); }\n";
            return text;
        };
        // Exactly one finding is expected: the plant, with the real files otherwise clean.
        const QStringList caught = texts(checkFrontEndWords(m_sources, planted));
        QCOMPARE(caught.size(), 1);
        QVERIFY2(caught.first().contains("\"LineClaim\""), qPrintable(caught.first()));
    }

    // The check itself: a real protocol file with one deliberate wrong
    // include (a link header) is caught, and nothing else in it is.
    void checkCatchesAWrongInclude()
    {
        QString framing;
        for (const LayeredSource& source : m_sources) {
            // Taken from the source list so that the planted path equals the exact string the
            // check passes to contents.
            if (source.path.endsWith(QLatin1String("/src/protocol/Framing.cpp")))
                framing = source.path;
        }
        QVERIFY(!framing.isEmpty());
        const auto withWrongInclude = [&](const QString& path) {
            const QString text = readFile(path);
            // The quoted name is not found beside protocol/Framing.cpp, so it resolves under src.
            // It is reported only if the source list owns link/SerialLink.h, because an unowned
            // include meets only the window-header test.
            return path == framing ? text + "\n#include \"link/SerialLink.h\"\n" : text;
        };
        const auto violations =
            checkLayers(m_table, m_sources, sourceDir() + "/src", m_windowHeaders, withWrongInclude);
        // A single expected entry also asserts that Framing.cpp and every other file are otherwise
        // clean.
        QCOMPARE(
            texts(violations),
            QStringList{"protocol/Framing.cpp: \"link/SerialLink.h\" belongs to layer link, which protocol "
                        "(engine) may not use"});
    }

    // The rules on a small tree: what an engine and a window may include.
    void rules_data()
    {
        // Each row plants one include in one file of a given kind and layer; allowed means that
        // checkLayers reports nothing.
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
        // readers stands only after the '|' on polling's line, so only polling's windows may use
        // it.
        QTest::newRow("engine, layer beside") << "engine"
                                              << "polling"
                                              << "readers/Detection.h" << false;
        // frmWLXLogin.h is a window file of session, and an engine file is refused it even within
        // session itself.
        QTest::newRow("engine, own window header") << "engine"
                                                   << "session"
                                                   << "session/frmWLXLogin.h" << false;
        // This passes because the window-header rule binds only engine files and session is on
        // polling's engine list.
        QTest::newRow("window, window of a layer below") << "windows"
                                                         << "polling"
                                                         << "session/frmWLXLogin.h" << true;
        QTest::newRow("window, a layer its windows may use") << "windows"
                                                             << "polling"
                                                             << "readers/Detection.h" << true;
        QTest::newRow("engine, what only the windows may use") << "engine"
                                                               << "polling"
                                                               << "readers/Detection.h" << false;
        // readersim is owned by no layer and is not in the window-header set, so it passes.
        QTest::newRow("not a file of the program") << "engine"
                                                   << "core"
                                                   << "readersim/Simulator.h" << true;
        // The same file in every spelling the compiler takes.
        QTest::newRow("angle brackets, layer above") << "engine"
                                                     << "link"
                                                     << "<session/ReaderSession.h>" << false;
        QTest::newRow("relative, layer above") << "engine"
                                               << "link"
                                               << "../session/ReaderSession.h" << false;
        QTest::newRow("relative, layer below") << "engine"
                                               << "session"
                                               << "../link/SerialLink.h" << true;
        QTest::newRow("beside the file, own layer") << "engine"
                                                    << "session"
                                                    << "ReaderSession.h" << true;
        QTest::newRow("relative, window header") << "engine"
                                                 << "polling"
                                                 << "../session/frmWLXLogin.h" << false;
        QTest::newRow("relative twice over, layer above") << "engine"
                                                          << "link"
                                                          << "./../link/../session/ReaderSession.h" << false;
        // Qt's window modules, however they are named.
        QTest::newRow("engine, widget class") << "engine"
                                              << "core"
                                              << "<QMessageBox>" << false;
        QTest::newRow("engine, widget module path") << "engine"
                                                    << "core"
                                                    << "<QtWidgets/QMessageBox>" << false;
        QTest::newRow("engine, widget file name") << "engine"
                                                  << "core"
                                                  << "<qmessagebox.h>" << false;
        QTest::newRow("engine, widget module") << "engine"
                                               << "core"
                                               << "<QtWidgets>" << false;
        QTest::newRow("engine, GUI header") << "engine"
                                            << "core"
                                            << "<QtGui/QColor>" << false;
        QTest::newRow("engine, printing header") << "engine"
                                                 << "core"
                                                 << "<QPrinter>" << false;
        // The quoted name is looked for beside core/File.cpp and then under the root, is found in
        // neither, and is then matched as a window header.
        QTest::newRow("engine, quoted widget class") << "engine"
                                                     << "core"
                                                     << "QMessageBox" << false;
        QTest::newRow("engine, core header") << "engine"
                                             << "core"
                                             << "<QString>" << true;
        QTest::newRow("window, widget class") << "windows"
                                              << "core"
                                              << "<QMessageBox>" << true;
        // The contents callback returns this line unwrapped; codeOnly strips it, so no include is
        // seen.
        QTest::newRow("commented out") << "engine"
                                       << "link"
                                       << "// #include \"session/ReaderSession.h\"" << true;
    }
    void rules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, layer);
        QFETCH(QString, include);
        QFETCH(bool, allowed);
        // core lists nothing; polling's engines may use core, link and session, and its windows
        // may also use readers.
        const auto table =
            parseLayerTable("core:\nlink: core\nsession: core link\npolling: core link session | "
                            "readers\nreaders: core link session\n");
        QVERIFY(table);
        const QString root = "/tree/src";
        // Only the first source, the file under test, has text; the others are owned targets with
        // empty contents. None of these paths exist, since resolution is path arithmetic plus a
        // hash lookup.
        const QList<LayeredSource> sources = {
            {kind, layer, root + "/" + layer + "/File.cpp"},
            {"engine", "session", root + "/session/ReaderSession.h"},
            {"windows", "session", root + "/session/frmWLXLogin.h"},
            {"engine", "link", root + "/link/SerialLink.h"},
            {"engine", "readers", root + "/readers/Detection.h"},
        };
        const QString first = sources.first().path;
        const auto contents = [&](const QString& path) {
            if (path != first)
                return QString();
            if (include.startsWith("//"))
                return include + "\n";
            // Angle rows already carry their brackets; all other rows get quotes.
            return include.startsWith('<') ? "#include " + include + "\n" : "#include \"" + include + "\"\n";
        };
        const QSet<QString> windowHeaders = {"QMessageBox", "QtWidgets/QMessageBox", "qmessagebox.h",
                                             "QtWidgets",   "QtGui/QColor",          "QPrinter"};
        QCOMPARE(checkLayers(*table, sources, root, windowHeaders, contents).isEmpty(), allowed);
    }

    // An edge of the table that no include uses is named, for engines and
    // for what only the windows use.
    void unusedEdgesAreNamed()
    {
        const auto table =
            parseLayerTable("core:\nlink: core\nsession: core link\npolling: core link session | readers\n"
                            "readers: core\n");
        QVERIFY(table);
        const QString root = "/tree/src";
        const QList<LayeredSource> sources = {
            {"engine", "link", root + "/link/SerialLink.cpp"},
            {"engine", "session", root + "/session/ReaderSession.cpp"},
            {"engine", "polling", root + "/polling/PollEngine.cpp"},
            {"windows", "polling", root + "/polling/frmPoll.cpp"},
            {"engine", "core", root + "/core/Clock.h"},
            {"engine", "readers", root + "/readers/Detection.h"},
        };
        const QHash<QString, QString> files = {
            {root + "/link/SerialLink.cpp", "#include \"core/Clock.h\"\n"},
            {root + "/session/ReaderSession.cpp",
             "#include <link/SerialLink.cpp>\n#include \"../core/Clock.h\"\n"},
            {root + "/polling/PollEngine.cpp", "#include \"session/ReaderSession.cpp\"\n"},
            {root + "/readers/Detection.h", "#include \"core/Clock.h\"\n"},
        };
        const auto contents = [&](const QString& path) { return files.value(path); };
        // Traced: link reaches core. session reaches link by an angle include under the root and
        // core by "../core/Clock.h". readers reaches core under the root after the lookup beside
        // the file fails. polling's engine reaches only session, and frmPoll.cpp, with no text,
        // uses nothing, so three polling edges remain.
        QCOMPARE(unusedEdges(*table, sources, root, contents),
                 (QStringList{"polling -> core", "polling -> link", "polling -> readers (windows)"}));
    }

    // Only the session (and the files the table names) may name a link
    // primitive; a comment does not count.
    void linePrimitivesOutsideTheSession_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("session") << "session"
                                 << "session/ReaderSession.cpp"
                                 << "m_serial->SendSerial(bytes);" << true;
        QTest::newRow("link") << "link"
                              << "link/SerialLink.cpp"
                              << "bool SerialLink::SendSerial(const QByteArray&)" << true;
        QTest::newRow("named exception") << "readers"
                                         << "readers/LineProbe.cpp"
                                         << "m_session.serial().SendSerial(frame);" << true;
        QTest::newRow("other file of that layer") << "readers"
                                                  << "readers/Probe.cpp"
                                                  << "m_session.net().ReceiveNet(shape);" << false;
        // DiscardInput is a primitive in this table, and access is neither session nor on the
        // allowed list.
        QTest::newRow("another engine") << "access"
                                        << "access/AccessTransfers.cpp"
                                        << "session.serial().DiscardInput();" << false;
        QTest::newRow("in a comment") << "protocol"
                                      << "protocol/OptionCommands.h"
                                      << "bool networkOnly = false; // sent with SendNet" << true;
        // SendSerialCount holds SendSerial only as a prefix, and the whole-word match skips it.
        QTest::newRow("a longer name") << "readers"
                                       << "readers/Detection.cpp"
                                       << "int SendSerialCount = 0;" << true;
    }
    void linePrimitivesOutsideTheSession()
    {
        QFETCH(QString, layer);
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(bool, allowed);
        // Primitives are allowed in the whole session folder and in one readers file; every other
        // readers file is refused.
        const auto table = parseLayerTable("core:\n= primitives: SendSerial ReceiveNet DiscardInput\n"
                                           "= primitives allowed in: session readers/LineProbe.cpp\n");
        QVERIFY(table);
        const QString root = "/tree/src";
        const QList<LayeredSource> sources = {{"engine", layer, root + "/" + file}};
        // Every path reads as the row's text; with a single source, only that file is checked.
        const auto contents = [&](const QString&) { return text; };
        QCOMPARE(checkLinePrimitives(*table, sources, root, contents).isEmpty(), allowed);
    }

    // Each kind of hole planted in files of a temporary tree, read from disk
    // as the real check reads them, is caught and named.
    void holesPlantedInATemporaryTreeAreCaught()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path() + "/src";
        // Keys are paths relative to src; every file is written to disk so that readFile reads
        // them back as the real check does.
        const QHash<QString, QByteArray> files = {
            {"link/SerialLink.cpp", "#include <session/ReaderSession.h>\n"},
            {"link/NetLink.cpp", "#include \"../session/ReaderSession.h\"\n"},
            {"session/ReaderSession.h", "#include \"SerialLink.h\"\n#include \"../link/SerialLink.cpp\"\n"},
            {"session/frmWLXLogin.h", "#include <QMessageBox>\n"},
            {"readers/Detection.cpp",
             "#include \"session/ReaderSession.h\"\n#include \"../session/frmWLXLogin.h\"\n"
             "#include <QtWidgets/QMessageBox>\n#include \"QtGui/qcolor.h\"\n"
             "void probe(Session& s) { s.serial().SendSerial(\"V\\r\"); } // not ReceiveNet\n"},
        };
        QList<LayeredSource> sources;
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            const QString path = root + "/" + it.key();
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
            const QString layer = it.key().section('/', 0, 0);
            // A file is a window when a path segment begins with "frm"; its layer is the first
            // folder of its key.
            sources.append({it.key().contains("/frm") ? "windows" : "engine", layer, path});
        }
        const auto table =
            parseLayerTable("core:\nlink: core\nsession: core link\nreaders: core link session\n"
                            "= primitives: SendSerial ReceiveNet\n= primitives allowed in: session\n");
        QVERIFY(table);
        const QSet<QString> windowHeaders = {"QMessageBox", "QtWidgets/QMessageBox", "qcolor.h",
                                             "QtGui/qcolor.h"};

        // Sorted because the files were listed in QHash order.
        QStringList layers = texts(checkLayers(*table, sources, root, windowHeaders, readFile));
        layers.sort();
        // Both link files reach session, one by angle brackets and one from beside. In
        // ReaderSession.h, "SerialLink.h" resolves nowhere and is no window header, and its link
        // include is allowed. frmWLXLogin.h is a window, so QMessageBox passes there.
        // Detection.cpp's session include passes, but its window include and both Qt spellings
        // fail.
        QCOMPARE(
            layers,
            (QStringList{
                "link/NetLink.cpp: \"../session/ReaderSession.h\" belongs to layer session, which link "
                "(engine) may not use",
                "link/SerialLink.cpp: \"session/ReaderSession.h\" belongs to layer session, which link "
                "(engine) may not use",
                "readers/Detection.cpp: \"../session/frmWLXLogin.h\" is a window header in an engine file",
                "readers/Detection.cpp: \"QtGui/qcolor.h\" is a Qt widget, GUI or printing header in an "
                "engine file",
                "readers/Detection.cpp: \"QtWidgets/QMessageBox\" is a Qt widget, GUI or printing header "
                "in an engine file",
            }));
        // link's include of session is tagged (windows) because session is not on link's engine
        // list, so it uses no edge of the table; session -> link and readers -> session are used,
        // and the other four edges are named.
        QCOMPARE(unusedEdges(*table, sources, root, readFile),
                 (QStringList{"link -> core", "readers -> core", "readers -> link", "session -> core"}));
        // The ReceiveNet after // is stripped with its comment, and session and link files are
        // skipped, leaving only the SendSerial in Detection.cpp.
        QCOMPARE(
            texts(checkLinePrimitives(*table, sources, root, readFile)),
            QStringList{"readers/Detection.cpp: \"SendSerial\" is a primitive of the link layer: only the "
                        "session names it"});
    }

  private:
    // Read from the real tree in initTestCase and shared by the slots that check it.
    LayerTable m_table;
    QList<LayeredSource> m_sources;
    QSet<QString> m_windowHeaders;
};

// Runs the slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
