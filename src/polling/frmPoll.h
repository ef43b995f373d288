#pragma once

#include "core/WindowGuard.h"
#include "link/TextEditSink.h"
#include "polling/NetworkPoll.h"
#include "polling/PollEngine.h"
#include "polling/frmCancelSend.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tikora {

class AppContext;
class ReaderSession;

// "Poll and Purge Data": the window of the poll engine.
class frmPoll final : public QWidget, private NetPollObserver
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmPoll)
  public:
    explicit frmPoll(ReaderSession& session, QWidget* parent = nullptr);
    ~frmPoll() override;

    PollEngine& engine() { return *m_engine; }
    frmCancelSend& cancelWindow() { return *m_cancel; }

    QPushButton* cmdPoll = nullptr;
    QPushButton* cmdPollandPurge = nullptr;
    QPushButton* cmdPurge = nullptr;
    QPushButton* cmdClose = nullptr;
    // Opens this poll's file (the day's poll file before a poll) in the editor.
    QPushButton* cmdEditFile = nullptr;
    QGroupBox* SSFrame1 = nullptr;
    QRadioButton* optSelReader = nullptr;
    QRadioButton* optAllReaders = nullptr;
    QPlainTextEdit* txtTerm = nullptr;
    QPlainTextEdit* txtResponse = nullptr;
    // "All Readers" on TCP/IP: each network reader's progress and outcome.
    QTreeWidget* lstReaders = nullptr;

  signals:
    // The operator wants to see or edit the poll file at `path`.
    void editFileRequested(const QString& path);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void run(void (PollEngine::*button)());
    // After a poll: the poll file into the companion database, when the data
    // source is one and "Save reader data in database" is on.
    void importPollFile();
    void readersAsked(const QStringList& names) override;
    void readerChanged(int index, const NetworkPoll::ReaderState& state) override;

    AppContext& m_ctx;
    WindowGuard m_guard{this};
    std::unique_ptr<TextEditSink> m_termSink;
    std::unique_ptr<TextEditSink> m_responseSink;
    std::unique_ptr<frmCancelSend> m_cancel;
    std::unique_ptr<PollEngine> m_engine;
};

} // namespace tikora
