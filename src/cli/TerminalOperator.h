#pragma once

#include "core/Operator.h"

#include <QStringList>
#include <QTextStream>
#include <deque>

namespace tikora {

// The operator of the command line. Every box goes to standard output (or
// standard error, see showBoxesOnStandardError) as its text stands (line
// ends as newlines; an error box with its title first).
// Questions take OK/Yes when the run was told --yes, otherwise Cancel/No;
// input boxes take the values the command line gave, in order.
class TerminalOperator final : public Operator
{
    Q_DISABLE_COPY_MOVE(TerminalOperator)
  public:
    TerminalOperator(QTextStream& out, QTextStream& err, bool yes);

    Button show(const Message& message) override;
    std::optional<QString> askText(const TextRequest& request) override;
    QString chooseFile(const FileRequest& request) override;
    void selectReader() override;
    void selectNetReader() override;
    void notify(const QString& text) override;

    // Answers for the next input boxes and file dialogs.
    void queueText(const QString& text) { m_texts.push_back(text); }
    void queueFile(const QString& path) { m_files.push_back(path); }

    // Boxes go to standard error from now on: standard output carries
    // something a program reads (poll --json).
    void showBoxesOnStandardError() { m_boxOut = &m_err; }

    int boxesShown() const { return m_boxes; }
    // Boxes and notices: anything the operator was told.
    int toldCount() const { return m_boxes + m_notices; }
    int errorsShown() const { return m_errors; }

    // A text for the terminal: CR LF and lone CR become newlines; ends with one.
    static QString terminalText(const QString& text);

  private:
    QTextStream& m_out;
    QTextStream& m_err;
    QTextStream* m_boxOut = &m_out;
    bool m_yes;
    std::deque<QString> m_texts;
    std::deque<QString> m_files;
    int m_boxes = 0;
    int m_errors = 0;
    int m_notices = 0;
};

} // namespace tikora
