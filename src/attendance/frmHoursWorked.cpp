/*
 * Shows a grid of hours worked per employee for one work week read from the companion database,
 * with week navigation, CSV export and printing. showWeek turns any date into the week's date
 * range and number using the work-week rules in AttendanceSettings, then refresh reads the rows
 * for that range, keeps those of the week, sums them per employee and per date, and rebuilds the
 * grid. m_rows holds the shown week's rows and feeds the export, while printing is rendered from
 * the grid and its label. With a text-file data source no hours are read and the label says so.
 */
#include "attendance/frmHoursWorked.h"

#include "attendance/Companion.h"
#include "attendance/ProductSettings.h"
#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/CompanionDatabase.h"

#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Sets the object name from a C string and returns the widget, so it can be created, named and
// stored in one expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// One employee's week: hours per date as straight and overtime, and the two week totals shown in
// the last columns.
struct PersonWeek
{
    QMap<QDate, std::pair<double, double>> days; // straight, overtime
    double straight = 0;
    double overtime = 0;
};

// Overtime is shown only when nonzero: 8 and 0 give the straight text alone, 8 and 1.5 give both
// joined with " + " and " OT".
QString cellText(double straight, double overtime)
{
    if (overtime == 0)
        return hoursText(straight);
    return hoursText(straight) + QStringLiteral(" + ") + hoursText(overtime) + QStringLiteral(" OT");
}

} // namespace

frmHoursWorked::frmHoursWorked(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmHoursWorked"));
    setWindowTitle(QStringLiteral("Hours Worked"));

    cmdPrevWeek = named(new QPushButton(QStringLiteral("<"), this), "cmdPrevWeek");
    cmdPrevWeek->setToolTip(QStringLiteral("Previous week"));
    dtpWeek = named(new QDateEdit(this), "dtpWeek");
    dtpWeek->setCalendarPopup(true);
    dtpWeek->setDisplayFormat(QStringLiteral("ddd yyyy-MM-dd"));
    cmdNextWeek = named(new QPushButton(QStringLiteral(">"), this), "cmdNextWeek");
    cmdNextWeek->setToolTip(QStringLiteral("Next week"));
    lblWeek = named(new QLabel(this), "lblWeek");
    grdHours = named(new QTableWidget(this), "grdHours");
    grdHours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHours->verticalHeader()->setVisible(false);
    grdHours->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The header reaches the grid's right edge.
    grdHours->horizontalHeader()->setStretchLastSection(true);
    cmdExport = named(new QPushButton(QStringLiteral("Export..."), this), "cmdExport");
    cmdPrint = named(new QPushButton(QStringLiteral("Print..."), this), "cmdPrint");
    cmdClose =
        named(new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this),
              "cmdClose");

    auto* chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(QStringLiteral("Week of:"), this));
    chooser->addWidget(cmdPrevWeek);
    chooser->addWidget(dtpWeek);
    chooser->addWidget(cmdNextWeek);
    chooser->addWidget(lblWeek, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(chooser);
    layout->addWidget(grdHours, 1);
    layout->addLayout(buttons);
    resize(900, 480);

    // Steps from the week's first day, so the new week is found even when the date edit shows a
    // later day of the current week.
    connect(cmdPrevWeek, &QPushButton::clicked, this, [this] { showWeek(m_range.first.addDays(-7)); });
    connect(cmdNextWeek, &QPushButton::clicked, this, [this] { showWeek(m_range.first.addDays(7)); });
    // A date picked inside the first seven days of the shown week changes nothing; showWeek sets
    // the date with signals blocked, so it does not come back here.
    connect(dtpWeek, &QDateEdit::dateChanged, this, [this](const QDate& day) {
        if (day < m_range.first || day >= m_range.first.addDays(7))
            showWeek(day);
    });
    connect(cmdExport, &QPushButton::clicked, this, &frmHoursWorked::exportCsv);
    connect(cmdPrint, &QPushButton::clicked, this, &frmHoursWorked::print);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    // The work week is the companion product's.
    if (const auto product = productOfDataSource(ctx.AppSettings.DataSource)) {
        if (ctx.CompanionOpen || OpenCompanionDatabase(ctx)) {
            LoadProductSettings(ctx);
            latestHoursDate(CompanionDb(ctx), &m_latest);
            personNames(CompanionDb(ctx), *product, &m_names);
        }
    }
    // This week, or the latest week with hours when this one has none.
    showWeek(ctx.clock.now().date());
    // Falls back only once: if the latest week is empty too, it stays shown.
    if (m_rows.isEmpty() && m_latest)
        showWeek(*m_latest);
}

frmHoursWorked::~frmHoursWorked() = default;

void frmHoursWorked::showWeek(const QDate& day)
{
    const AttendanceSettingsRecord& rules = m_ctx.AttendanceSettings;
    const QDate first = WeekStart(day, rules);
    // Passing DayStartTime as the time makes workDayOf keep first as its work day. With a 00:00
    // day start the range is first to first + 6; with DayStartHours 6, (168 + 6) hours less 36
    // seconds is 7 whole days, so it ends on first + 7.
    m_range = {first, WeekEndDate(first, rules.DayStartTime, rules)};
    m_week = WeekNumber(first, rules);
    // Blocks dateChanged so setting the date does not call showWeek again; the edit keeps the
    // chosen day, not the week's first day.
    const QSignalBlocker block(dtpWeek);
    dtpWeek->setDate(day);
    refresh();
}

void frmHoursWorked::refresh()
{
    // Cleared first so a failed read or a non-companion source leaves an empty grid rather than
    // the previous week's rows.
    m_rows.clear();
    lblWeek->setText(QStringLiteral("Week %1: %2 to %3")
                         .arg(m_week)
                         .arg(m_range.first.toString(Qt::ISODate), m_range.last.toString(Qt::ISODate)));
    // Replaces the week text set just above.
    if (!productOfDataSource(m_ctx.AppSettings.DataSource)) {
        lblWeek->setText(
            QStringLiteral("Hours are kept in a companion database: choose one in Application Settings."));
    } else if (m_ctx.CompanionOpen || OpenCompanionDatabase(m_ctx)) {
        QList<HoursRow> rows;
        // On a read error the grid stays empty and the label still gets the no-hours note below.
        if (const auto error = readHoursWorked(CompanionDb(m_ctx), m_range.first, m_range.last, &rows)) {
            m_ctx.op.showError(QString(), error->text, error->number);
        } else {
            // The range can run onto the next week's first date when the day starts after
            // midnight; rows with another week number are dropped here.
            for (const HoursRow& r : std::as_const(rows)) {
                if (r.week == m_week)
                    m_rows.append(r);
            }
        }
    }

    if (m_rows.isEmpty() && productOfDataSource(m_ctx.AppSettings.DataSource)) {
        lblWeek->setText(
            lblWeek->text() +
            (m_latest
                 ? QStringLiteral(" - no hours; the latest are of %1").arg(m_latest->toString(Qt::ISODate))
                 : QStringLiteral(" - no hours in the database yet")));
    }

    // QMap keeps employees sorted by key, which sets the row order; several rows of one person on
    // one date are added together.
    QMap<QString, PersonWeek> people;
    for (const HoursRow& r : std::as_const(m_rows)) {
        PersonWeek& p = people[r.employee];
        auto& day = p.days[r.date];
        day.first += r.straight;
        day.second += r.overtime;
        p.straight += r.straight;
        p.overtime += r.overtime;
    }
    QStringList headers{QStringLiteral("Employee")};
    QList<QDate> dates;
    // One column per date of the range, so 7 or 8 date columns; with 8 dates the totals take
    // columns 9, 10 and 11 of 12.
    for (QDate d = m_range.first; d <= m_range.last; d = d.addDays(1)) {
        dates.append(d);
        headers.append(QLocale::c().toString(d, QStringLiteral("ddd MM/dd")));
    }
    headers << QStringLiteral("Straight") << QStringLiteral("Overtime") << QStringLiteral("Total");
    grdHours->clear();
    grdHours->setColumnCount(int(headers.size()));
    grdHours->setHorizontalHeaderLabels(headers);
    grdHours->setRowCount(int(people.size()));
    int row = 0;
    for (auto it = people.cbegin(); it != people.cend(); ++it, ++row) {
        // An employee missing from m_names shows the key alone.
        const QString name = m_names.value(it.key());
        grdHours->setItem(
            row, 0, new QTableWidgetItem(name.isEmpty() ? it.key() : it.key() + QLatin1Char(' ') + name));
        for (int c = 0; c < dates.size(); ++c) {
            const auto day = it->days.constFind(dates.at(c));
            // Dates without hours get no item; reportHtml prints those as empty cells.
            if (day != it->days.cend()) {
                auto* item = new QTableWidgetItem(cellText(day->first, day->second));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grdHours->setItem(row, c + 1, item);
            }
        }
        const int totals = int(dates.size()) + 1;
        const double values[] = {it->straight, it->overtime, it->straight + it->overtime};
        for (int t = 0; t < 3; ++t) {
            auto* item = new QTableWidgetItem(hoursText(values[t]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdHours->setItem(row, totals + t, item);
        }
    }
}

void frmHoursWorked::exportCsv()
{
    // A name that says which week; the dialog's folder ends in it.
    const QString proposed =
        m_ctx.DataFolder +
        QStringLiteral("Hours Worked week %1 %2.csv").arg(m_week).arg(m_range.first.toString(Qt::ISODate));
    QString path = m_ctx.op.chooseFile({FileRequest::Kind::Save, QStringLiteral("Export Hours Worked"),
                                        proposed, QStringLiteral("CSV Files (*.csv);;All Files (*)")});
    if (path.isEmpty())
        return;
    // A name typed without an extension gets .csv; any other extension is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was; the CSV is built from m_rows, not from the grid.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(hoursCsv(m_rows)) < 0 || !file.commit()) {
        m_ctx.op.showError(QString(), file.errorString());
        return;
    }
}

QString frmHoursWorked::reportHtml() const
{
    // The label and every header and cell are HTML-escaped, so names containing < or & print as
    // text.
    QString html = QStringLiteral("<h2>Hours Worked</h2><p>%1</p><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\"><tr>")
                       .arg(lblWeek->text().toHtmlEscaped());
    for (int c = 0; c < grdHours->columnCount(); ++c)
        html += QStringLiteral("<th>%1</th>").arg(grdHours->horizontalHeaderItem(c)->text().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (int r = 0; r < grdHours->rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < grdHours->columnCount(); ++c) {
            const QTableWidgetItem* item = grdHours->item(r, c);
            // Employee column left-aligned, hour columns right-aligned, as on screen.
            html += QStringLiteral("<td align=\"%1\">%2</td>")
                        .arg(c == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                             item ? item->text().toHtmlEscaped() : QString());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

void frmHoursWorked::printTo(QPrinter& printer) const
{
    QTextDocument document;
    // QTextDocument lays the HTML table out over the printer's pages.
    document.setHtml(reportHtml());
    document.print(&printer);
}

void frmHoursWorked::print()
{
    QPrinter printer;
    // Landscape by default for the 11 or 12 columns; the dialog can still change it.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    // Nothing is printed when the dialog is cancelled.
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

} // namespace tikora
