#pragma once

#include "attendance/HoursCalculation.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace tikora {

class AppContext;

// "Hours Worked": one work week of the companion database, people by days,
// straight and overtime hours with the week's totals; export to CSV, print.
class frmHoursWorked final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmHoursWorked)
  public:
    explicit frmHoursWorked(AppContext& ctx, QWidget* parent = nullptr);
    ~frmHoursWorked() override;

    // Shows the work week that holds `day`.
    void showWeek(const QDate& day);
    WeekRange week() const { return m_range; }
    int weekNumber() const { return m_week; }
    const QList<HoursRow>& rows() const { return m_rows; }

    // Prints the table on `printer` (the Print button asks for one first).
    void printTo(QPrinter& printer) const;
    // The table as an HTML document (what is printed).
    QString reportHtml() const;

    QDateEdit* dtpWeek = nullptr;
    QPushButton* cmdPrevWeek = nullptr;
    QPushButton* cmdNextWeek = nullptr;
    QLabel* lblWeek = nullptr;
    QTableWidget* grdHours = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void refresh();
    void exportCsv();
    void print();

    AppContext& m_ctx;
    WeekRange m_range;
    int m_week = 0;
    QList<HoursRow> m_rows;
    std::optional<QDate> m_latest;   // the last day with hours
    QHash<QString, QString> m_names; // the people's names by ID
};

} // namespace tikora
