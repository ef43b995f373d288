/*
 * Shows the program's HTML help pages beside a contents list and a keyword search. loadTopics
 * reads contents.txt from pagesFolder(), turns each listed page into a Topic (its title, its
 * keywords from the keywords meta tag, and its plain text), and appends it to m_topics and to the
 * contents list together. Row i of the contents list is therefore m_topics[i], and the handlers
 * rely on this. Typing or picking a keyword fills the topics list through topicsFor, and choosing
 * a topic or a contents row shows its page. The browser's sourceChanged then marks the matching
 * contents row.
 */
#include "ui/main/frmHelp.h"

#include "core/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace tikora {

namespace {

// A missing or unreadable file gives an empty string, which callers treat as no content.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

frmHelp::frmHelp(AppContext& /*ctx*/, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Tikora Help"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/help.png")));

    tabHelp = new QTabWidget(this);
    tabHelp->setObjectName(QStringLiteral("tabHelp"));

    lstContents = new QListWidget(tabHelp);
    lstContents->setObjectName(QStringLiteral("lstContents"));
    tabHelp->addTab(lstContents, QStringLiteral("Contents"));

    auto* searchPage = new QWidget(tabHelp);
    txtKeyword = new QLineEdit(searchPage);
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    txtKeyword->setPlaceholderText(QStringLiteral("Type a word"));
    txtKeyword->setClearButtonEnabled(true);
    lstKeywords = new QListWidget(searchPage);
    lstKeywords->setObjectName(QStringLiteral("lstKeywords"));
    lstTopics = new QListWidget(searchPage);
    lstTopics->setObjectName(QStringLiteral("lstTopics"));
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(
        new QLabel(QStringLiteral("Type the first letters of the word you are looking for:"), searchPage));
    searchLayout->addWidget(txtKeyword);
    searchLayout->addWidget(lstKeywords, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Topics found:"), searchPage));
    searchLayout->addWidget(lstTopics, 1);
    tabHelp->addTab(searchPage, QStringLiteral("Search"));

    txtHelp = new QTextBrowser(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setOpenExternalLinks(true);
    // Relative links and images in the pages are resolved against the help folder.
    txtHelp->setSearchPaths({pagesFolder()});

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabHelp);
    splitter->addWidget(txtHelp);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 560});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(820, 560);

    // This runs after the lists and the browser exist, because it fills them.
    loadTopics();

    connect(lstContents, &QListWidget::currentRowChanged, this, [this](int row) {
        // The bounds check rejects row -1, which the list reports when it has no current row.
        if (row >= 0 && row < m_topics.size())
            showPage(m_topics.at(row).file);
    });
    connect(txtKeyword, &QLineEdit::textEdited, this, &frmHelp::keywordTyped);
    connect(txtKeyword, &QLineEdit::returnPressed, this, [this] {
        // Enter lists the topics for the typed text and selects the first one, which fires
        // currentItemChanged and shows its page.
        listTopics(txtKeyword->text());
        if (lstTopics->count() > 0)
            lstTopics->setCurrentRow(0);
    });
    connect(lstKeywords, &QListWidget::currentTextChanged, this, [this](const QString& keyword) {
        // Picking a keyword replaces the topics list with that keyword's topics. An empty text is
        // ignored.
        if (!keyword.isEmpty())
            listTopics(keyword);
    });
    connect(lstTopics, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            showPage(item->data(Qt::UserRole).toString());
    });
    connect(txtHelp, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        const QString file = url.fileName();
        for (int i = 0; i < m_topics.size(); ++i) {
            if (m_topics.at(i).file == file) {
                // The signal is blocked so that selecting the row does not call showPage again.
                // This also means a page reached through a link marks its contents row.
                const QSignalBlocker block(lstContents);
                lstContents->setCurrentRow(i);
            }
        }
    });
}

frmHelp::~frmHelp() = default;

QString frmHelp::pagesFolder()
{
    return sharedDataFolder(QCoreApplication::applicationDirPath()) + QStringLiteral("help/");
}

void frmHelp::loadTopics()
{
    // contents.txt lists the pages in the order of the contents.
    const QString folder = pagesFolder();
    // If contents.txt is missing, the text has one empty line, so no topic loads and the
    // not-installed text is shown.
    const QStringList files = readText(folder + QStringLiteral("contents.txt")).split(QLatin1Char('\n'));
    // This is a lazy, case-insensitive match of the first title element, and it may span line
    // breaks. A page without a title gets an empty title.
    static const QRegularExpression titleTag(QStringLiteral("<title>(.*?)</title>"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    // This captures the double-quoted content of a keywords meta tag written with name before
    // content. The value is then split at ';'.
    static const QRegularExpression keywordTag(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : files) {
        const QString file = line.trimmed();
        if (file.isEmpty() || file.startsWith(QLatin1Char('#')))
            continue;
        const QString html = readText(folder + file);
        // An unreadable or empty page is skipped, so it gets no contents row and the pairing of
        // rows with topics holds.
        if (html.isEmpty())
            continue;
        Topic topic;
        topic.file = file;
        topic.title = titleTag.match(html).captured(1).trimmed();
        for (const QString& keyword :
             keywordTag.match(html).captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            topic.keywords << keyword.trimmed();
        QTextDocument document;
        document.setHtml(html);
        // Converting the page through QTextDocument strips the markup, so the search matches only
        // the visible text.
        topic.text = document.toPlainText();
        m_topics << topic;
        lstContents->addItem(topic.title);
    }
    lstKeywords->addItems(keywords());
    if (m_topics.isEmpty())
        txtHelp->setPlainText(QStringLiteral("The help pages are not installed: %1 holds none.")
                                  .arg(QDir::toNativeSeparators(folder)));
}

QStringList frmHelp::keywords() const
{
    // Keys are in lower case, so "Poll" and "poll" become one entry spelt as first met. values()
    // then returns the keywords in key order.
    QMap<QString, QString> sorted; // case-insensitive order, first spelling kept
    for (const Topic& topic : m_topics) {
        for (const QString& keyword : topic.keywords) {
            if (!sorted.contains(keyword.toLower()))
                sorted.insert(keyword.toLower(), keyword);
        }
    }
    return sorted.values();
}

QList<frmHelp::Topic> frmHelp::topicsFor(const QString& words) const
{
    // simplified trims and collapses whitespace, so "  poll   file " becomes "poll file". An empty
    // result finds nothing.
    const QString wanted = words.simplified();
    QList<Topic> found;
    if (wanted.isEmpty())
        return found;
    for (const Topic& topic : m_topics) {
        for (const QString& keyword : topic.keywords) {
            // This is a case-insensitive prefix match on any keyword, and the break adds each
            // topic at most once.
            if (keyword.startsWith(wanted, Qt::CaseInsensitive)) {
                found << topic;
                break;
            }
        }
    }
    if (!found.isEmpty())
        return found;
    // This is the fallback when no keyword matched: every space-separated word must appear in the
    // topic's text or title, so "poll file" needs both words.
    const QStringList parts = wanted.split(QLatin1Char(' '));
    for (const Topic& topic : m_topics) {
        const bool all = std::all_of(parts.cbegin(), parts.cend(), [&topic](const QString& part) {
            return topic.text.contains(part, Qt::CaseInsensitive) ||
                   topic.title.contains(part, Qt::CaseInsensitive);
        });
        if (all)
            found << topic;
    }
    return found;
}

void frmHelp::keywordTyped(const QString& text)
{
    // The keyword list jumps to the first keyword starting with the text.
    for (int i = 0; i < lstKeywords->count(); ++i) {
        // An empty text matches the first keyword. When nothing matches, the selection stays where
        // it was.
        if (lstKeywords->item(i)->text().startsWith(text.trimmed(), Qt::CaseInsensitive)) {
            // The signal is blocked so that the row change does not list the topics of the whole
            // keyword. The topics list follows the typed text instead.
            const QSignalBlocker block(lstKeywords);
            lstKeywords->setCurrentRow(i);
            lstKeywords->scrollToItem(lstKeywords->item(i), QAbstractItemView::PositionAtTop);
            break;
        }
    }
    listTopics(text);
}

void frmHelp::listTopics(const QString& words)
{
    // The signal is blocked so that clearing and refilling the list does not show a page.
    const QSignalBlocker block(lstTopics);
    lstTopics->clear();
    for (const Topic& topic : topicsFor(words)) {
        auto* item = new QListWidgetItem(topic.title, lstTopics);
        item->setData(Qt::UserRole, topic.file);
    }
}

void frmHelp::showContents()
{
    tabHelp->setCurrentIndex(0);
    // Tab 0 is Contents, as added in the constructor. The first topic is shown only when no page
    // is displayed yet.
    if (txtHelp->source().isEmpty() && !m_topics.isEmpty())
        showPage(m_topics.first().file);
    lstContents->setFocus();
}

void frmHelp::showSearch()
{
    // Tab 1 is Search. The word is selected so that typing replaces it.
    tabHelp->setCurrentIndex(1);
    if (txtHelp->source().isEmpty() && !m_topics.isEmpty())
        showPage(m_topics.first().file);
    txtKeyword->setFocus();
    txtKeyword->selectAll();
}

void frmHelp::showPage(const QString& file)
{
    // sourceChanged then marks the matching contents row.
    txtHelp->setSource(QUrl::fromLocalFile(pagesFolder() + file));
}

QString frmHelp::currentPage() const
{
    return txtHelp->source().fileName();
}

} // namespace tikora
