/*
 * A child window that shows the network reader directory in a ReaderGrid, with a Close button. The
 * grid does all the loading, masking and saving. When the database refuses a row, it shows the
 * lines given to it here.
 */
#include "readers/frmInternetReader.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "readers/ReaderGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

frmInternetReader::frmInternetReader(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmInternetReader"));
    setWindowTitle(QStringLiteral("Reader Setup"));
    setProperty("mdiTop", 13);

    // These lines are joined into the box shown when a network reader row is refused on save.
    TDBGrid1 = new ReaderGrid(ctx, ReaderDirectory::Table::Network,
                              {
                                  QStringLiteral("An error has occurred. "),
                                  QStringLiteral("Please make sure all the following conditions are true:"),
                                  QStringLiteral("- The Name field is not left blank."),
                                  QStringLiteral("- The data entered for any of the fields does not exceed "
                                                 "the size of the field."),
                                  QStringLiteral("- No existing record has the same Reader address."),
                              },
                              this);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Not auto-default, so Enter inside the grid does not close the window.
    cmdClose->setAutoDefault(false);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TDBGrid1, 1);
    layout->addLayout(bottom);
}

frmInternetReader::~frmInternetReader() = default;

} // namespace tikora
