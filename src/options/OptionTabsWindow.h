#pragma once

#include "core/WindowGuard.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tikora {

class AppContext;
class ReaderSession;
struct OptionRow;

// A window of option rows on tabs (barcodes, magnetic stripes): each row has
// a small button at the left, its caption and, for value rows, its value
// field; a click sends the row's command with the field's value of the
// moment and shows the reader's response above the tabs.
class OptionTabsWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionTabsWindow)
  public:
    struct Tab
    {
        QString caption; // as the tab shows it ("&&" for an ampersand)
        QString rows;    // the rows' tab name in the option table
    };

    QLineEdit* txtResponse = nullptr;
    QTabWidget* SSTab1 = nullptr;

    // The row button `index` of control array `array` ("cmdCode128", 6).
    QPushButton* rowButton(const QString& array, int index) const;
    // Selects a tab by index, as the menu items do.
    void selectTab(int index);
    bool exchangeRunning() const { return m_guard.running(); }

  protected:
    OptionTabsWindow(ReaderSession& session, const QString& windowName, const QString& caption,
                     const QList<Tab>& tabs, int topTwips, QWidget* parent);
    void closeEvent(QCloseEvent* event) override;

  private:
    void send(const OptionRow& row, QWidget* field);

    AppContext& m_ctx;
    ReaderSession& m_session;
    QHash<QString, QList<QPushButton*>> m_buttons;
    WindowGuard m_guard{this}; // the window stays while its exchange runs
};

// "KVT Reader - Barcodes Options": the barcode symbologies, one tab each.
class frmBarcodesProp final : public OptionTabsWindow
{
    Q_OBJECT
  public:
    explicit frmBarcodesProp(ReaderSession& session, QWidget* parent = nullptr);
};

// "Magstripe Options": track 1, track 2 and both tracks.
class frmMagstripeProp final : public OptionTabsWindow
{
    Q_OBJECT
  public:
    explicit frmMagstripeProp(ReaderSession& session, QWidget* parent = nullptr);
};

} // namespace tikora
