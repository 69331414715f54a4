#pragma once
#include <QCoreApplication>
#include <QWidget>
#include <vector>

#include "station/StationReport.h"

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QLineSeries;
class QValueAxis;

// The shift at a glance: the first-pass yield after each run (a line over the runs) and the time each
// step takes (bars of its median and 90th percentile by step name), as the station's report gives them.
class StationCharts : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(StationCharts)

public:
    explicit StationCharts(QWidget* parent = nullptr);

    // Adds the report of every run so far: its yield becomes the next point, its step times the bars.
    void AddReport(const StationReport& report);

    // The yield points so far, in percent; the step names and their median times in ms.
    std::vector<double> YieldPoints() const;
    std::vector<QString> StepNames() const;
    std::vector<double> StepMedians() const;

    void Retranslate();

private:
    QChart* m_yieldChart = nullptr;
    QLineSeries* m_yield = nullptr;
    QValueAxis* m_runAxis = nullptr;
    QValueAxis* m_yieldAxis = nullptr;
    QChart* m_timeChart = nullptr;
    QBarSeries* m_times = nullptr;
    QBarSet* m_p50 = nullptr;
    QBarSet* m_p90 = nullptr;
    QBarCategoryAxis* m_stepAxis = nullptr;
    QValueAxis* m_msAxis = nullptr;
};
