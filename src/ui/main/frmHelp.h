#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace tikora {

class AppContext;

// The help window: the program's HTML pages with their contents and a keyword
// search. The pages are files in share/tikora/help beside the program's bin
// folder (installed there, and copied there in the build tree).
class frmHelp final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmHelp)
  public:
    explicit frmHelp(AppContext& ctx, QWidget* parent = nullptr);
    ~frmHelp() override;

    struct Topic
    {
        QString file; // in pagesFolder()
        QString title;
        QStringList keywords;
        QString text; // plain text, for the search
    };

    // The folder of the help pages, ending in "/".
    static QString pagesFolder();

    void showContents();
    void showSearch();
    // Shows a page by its file name ("mainwindow.html").
    void showPage(const QString& file);
    QString currentPage() const;

    // The topics of a keyword; when no keyword starts with the words typed,
    // the topics whose text holds all of them.
    QList<Topic> topicsFor(const QString& words) const;
    const QList<Topic>& topics() const { return m_topics; }
    QStringList keywords() const;

    QTabWidget* tabHelp = nullptr;
    QListWidget* lstContents = nullptr;
    QLineEdit* txtKeyword = nullptr;
    QListWidget* lstKeywords = nullptr;
    QListWidget* lstTopics = nullptr;
    QTextBrowser* txtHelp = nullptr;

  private:
    void loadTopics();
    void keywordTyped(const QString& text);
    void listTopics(const QString& words);

    QList<Topic> m_topics;
};

} // namespace tikora
