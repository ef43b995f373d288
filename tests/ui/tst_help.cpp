// The help pages as a whole: every page listed and reachable, every link and
// picture present, every menu item with a window explained somewhere, and
// every message of the troubleshooting page one that the program really shows.
#include "MainFixture.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace tikora;
using namespace tikora::test;

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("TIKORA_SOURCE_DIR");
}

QString helpDir()
{
    return sourceDir() + QStringLiteral("/resources/help/");
}

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList pages()
{
    return QDir(helpDir()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// The text a reader sees: tags gone, entities decoded, blanks collapsed.
QString plainText(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().simplified();
}

// All of the program's sources as one text, with C++ string literals that
// continue on the next line joined, so that a long message is found whole.
QString programSources()
{
    static const QRegularExpression continued(QStringLiteral("\"\\s*\\n\\s*(?:QStringLiteral\\()?\""));
    QString all;
    QDirIterator it(sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += readFile(it.next()).replace(continued, QString()) + QLatin1Char('\n');
    return all;
}

void collectActions(const QList<QAction*>& actions, QList<QAction*>& into)
{
    for (QAction* action : actions) {
        if (action->menu())
            collectActions(action->menu()->actions(), into);
        else if (!action->isSeparator() && !action->text().isEmpty())
            into << action;
    }
}

} // namespace

class tst_help : public QObject
{
    Q_OBJECT

  private slots:
    void contentsListsEveryPageAndLinksResolve()
    {
        QVERIFY2(!sourceDir().isEmpty(), "TIKORA_SOURCE_DIR is not set");
        QStringList listed;
        for (const QString& line :
             readFile(helpDir() + QStringLiteral("contents.txt")).split(QLatin1Char('\n'))) {
            const QString name = line.trimmed();
            if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
                listed << name;
        }
        QStringList sorted = listed;
        sorted.sort();
        QCOMPARE(sorted, pages());

        static const QRegularExpression target(QStringLiteral("(?:href|src)=\"([^\"#:]+)(?:#[^\"]*)?\""));
        QStringList broken;
        for (const QString& page : pages()) {
            const QString html = readFile(helpDir() + page);
            QVERIFY2(html.contains(QStringLiteral("<title>")),
                     qPrintable(page + QStringLiteral(" has no title")));
            for (auto m = target.globalMatch(html); m.hasNext();) {
                const QString file = m.next().captured(1);
                if (!QFileInfo::exists(helpDir() + file))
                    broken << page + QStringLiteral(" -> ") + file;
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
    }

    // A menu item that opens a window is named on some help page, so the
    // help search finds it. Items still waiting for their window are left
    // to the version that brings it.
    void everyMenuItemWithAWindowIsExplained()
    {
        QString help;
        for (const QString& page : pages())
            help += plainText(readFile(helpDir() + page)) + QLatin1Char(' ');

        MainFixture f;
        QList<QAction*> actions;
        collectActions(f.window->menuBar()->actions(), actions);
        QVERIFY(actions.size() > 20);
        QStringList missing;
        int checked = 0;
        for (QAction* action : actions) {
            if (action->toolTip().contains(QStringLiteral("not part of this version")))
                continue;
            ++checked;
            // "&&" stands for an ampersand, a lone "&" marks the access key.
            QString text = action->text()
                               .replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                               .remove(QLatin1Char('&'))
                               .replace(QLatin1Char('\x01'), QLatin1Char('&'));
            if (text.endsWith(QStringLiteral("...")))
                text.chop(3);
            if (!help.contains(text.trimmed(), Qt::CaseInsensitive))
                missing << text;
        }
        QVERIFY(checked > 15);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("not on any help page: ") + missing.join(QStringLiteral(", "))));
    }

    // The troubleshooting page quotes messages; each fixed part of a quoted
    // message (the parts between <var> placeholders) is in the program.
    void troubleshootingQuotesRealMessages()
    {
        const QString html = readFile(helpDir() + QStringLiteral("troubleshooting.html"));
        static const QRegularExpression quoted(QStringLiteral("<td class=\"message\">(.*?)</td>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression placeholder(QStringLiteral("<var>.*?</var>"));
        const QString sources = programSources();
        int messages = 0;
        QStringList unknown;
        for (auto m = quoted.globalMatch(html); m.hasNext();) {
            ++messages;
            for (const QString& part : m.next().captured(1).split(placeholder, Qt::SkipEmptyParts)) {
                // A part may start with the punctuation that closes a placeholder: "); try again".
                static const QRegularExpression leading(QStringLiteral("^[\\s\\p{P}]+"));
                const QString text = plainText(part).remove(leading);
                if (text.size() >= 4 && !sources.contains(text))
                    unknown << text;
            }
        }
        QVERIFY(messages >= 20);
        QVERIFY2(unknown.isEmpty(),
                 qPrintable(QStringLiteral("not in the program: ") + unknown.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(tst_help)
#include "tst_help.moc"
