// The configuration windows from the main window: each menu item and toolbar
// button opens its window, on the tab the item names.
#include "MainFixture.h"
#include "options/OptionTabsWindow.h"
#include "options/frmDCSetPassword.h"
#include "options/frmJProp.h"
#include "options/frmNetSettings.h"
#include "options/frmSTAProgram.h"
#include "options/frmSetTime.h"

#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

namespace {

// Returns the first workspace subwindow whose contained widget is a W, or nullptr; windows that
// live outside the MDI area are never found here, which the timeout checks below rely on.
template <class W> W* openWindow(frmMDI& w)
{
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList()) {
        if (auto* window = qobject_cast<W*>(sub->widget()))
            return window;
    }
    return nullptr;
}

} // namespace

class TestOptionMenus : public QObject
{
    Q_OBJECT
  private slots:
    void serialItems()
    {
        // The fixture takes section, key and value triples; this pair of settings is the one under
        // which the serial menu items and the Password button are checked.
        MainFixture f({{"Communication", "Interface", "0"}, {"Application", "Mode", "1"}});
        frmMDI& w = *f.window;
        w.runCommand(QStringLiteral("mnuCmdStpBarcode1"));
        auto* barcodes = openWindow<frmBarcodesProp>(w);
        QVERIFY(barcodes);
        QCOMPARE(barcodes->SSTab1->currentIndex(), 1);
        // A second barcode item reuses the window already open and only switches its tab, so the
        // pointer found above stays valid and is checked again.
        w.runCommand(QStringLiteral("mnuCmdStpBarcode7"));
        QCOMPARE(barcodes->SSTab1->currentIndex(), 7);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1); // the open window is brought forward

        w.runCommand(QStringLiteral("mnuCmdStpMagstripe2"));
        QCOMPARE(openWindow<frmMagstripeProp>(w)->SSTab1->currentIndex(), 2);
        w.runCommand(QStringLiteral("mnuCmdStpDisplay"));
        // The display and speaker items both open frmJProp, on tabs 3 and 1, so each lookup finds
        // the same window type.
        QCOMPARE(openWindow<frmJProp>(w)->SSTab1->currentIndex(), 3);
        w.runCommand(QStringLiteral("mnuCmdStpSpeaker"));
        QCOMPARE(openWindow<frmJProp>(w)->SSTab1->currentIndex(), 1);
        w.runCommand(QStringLiteral("mnuCmdSetTime"));
        QVERIFY(openWindow<frmSetTime>(w));
        w.runCommand(QStringLiteral("mnUSTAProgramReader"));
        QVERIFY(openWindow<frmSTAProgram>(w));

        // The Password button is checked for being enabled before the click, so a disabled button
        // fails here rather than silently opening nothing.
        QVERIFY(w.toolButton(QStringLiteral("Password"))->isEnabled());
        w.toolbarClicked(QStringLiteral("Password"));
        QVERIFY(openWindow<frmDCSetPassword>(w));
    }

    void networkItems()
    {
        // With these settings the same Password button opens the TCP password window instead of
        // frmDCSetPassword.
        MainFixture f({{"Communication", "Interface", "2"}, {"Application", "Mode", "2"}});
        frmMDI& w = *f.window;
        w.toolbarClicked(QStringLiteral("Password"));
        QVERIFY(openWindow<frmTCPSetPassword>(w));
        w.runCommand(QStringLiteral("mnuTCPIPSetIPAddr"));
        QVERIFY(openWindow<frmTcpIPSettings>(w));
        // The inactivity timeout is a window of its own, outside the workspace.
        w.runCommand(QStringLiteral("mnuTCPIPSetTimeout"));
        // findChild searches the whole child tree of w, so it finds the timeout window even though
        // it is not a workspace subwindow.
        auto* timeout = w.findChild<frmWLXSetInactivityTimeout*>();
        QVERIFY(timeout);
        QVERIFY(timeout->isWindow());
        QVERIFY(!openWindow<frmWLXSetInactivityTimeout>(w));
        // Triggering the item a second time must not create another instance; exactly one child of
        // that type may exist.
        w.runCommand(QStringLiteral("mnuTCPIPSetTimeout"));
        QCOMPARE(w.findChildren<frmWLXSetInactivityTimeout*>().size(), 1);
    }
};

QTEST_MAIN(TestOptionMenus)
#include "tst_option_menus.moc"
