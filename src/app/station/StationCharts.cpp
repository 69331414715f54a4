/*
 * Shows station reports as two charts side by side: first-pass yield as a line over the run count,
 * and each step's median and 90th percentile times as paired bars. The constructor builds both
 * charts and their axes once. AddReport appends at most one yield point per report and replaces
 * every bar and category with that report's step times. YieldPoints, StepNames and StepMedians
 * read the charts back.
 */
#include "app/station/StationCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

StationCharts::StationCharts(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_yieldChart = new QChart;
    m_yieldChart->legend()->hide();
    m_yield = new QLineSeries(m_yieldChart);
    m_yield->setPointsVisible(true);
    m_yieldChart->addSeries(m_yield);
    m_runAxis = new QValueAxis(m_yieldChart);
    m_runAxis->setLabelFormat(QStringLiteral("%d"));
    // 0 to 1 until the first report, so an empty chart still has a valid axis.
    m_runAxis->setRange(0, 1);
    m_yieldAxis = new QValueAxis(m_yieldChart);
    m_yieldAxis->setRange(0, 100);
    // Yields are plotted as percentages, so the axis is fixed at 0 to 100 with a percent sign.
    m_yieldAxis->setLabelFormat(QStringLiteral("%d%%"));
    m_yieldChart->addAxis(m_runAxis, Qt::AlignBottom);
    m_yieldChart->addAxis(m_yieldAxis, Qt::AlignLeft);
    m_yield->attachAxis(m_runAxis);
    m_yield->attachAxis(m_yieldAxis);
    auto* yieldView = new QChartView(m_yieldChart, this);
    yieldView->setObjectName(QStringLiteral("yieldChart"));
    yieldView->setFocusPolicy(Qt::NoFocus);
    yieldView->setMinimumSize(280, 200);
    layout->addWidget(yieldView);

    m_timeChart = new QChart;
    m_times = new QBarSeries(m_timeChart);
    // Both sets start without labels; Retranslate names them.
    m_p50 = new QBarSet(QString(), m_times);
    m_p90 = new QBarSet(QString(), m_times);
    m_times->append(m_p50);
    m_times->append(m_p90);
    m_timeChart->addSeries(m_times);
    m_stepAxis = new QBarCategoryAxis(m_timeChart);
    m_msAxis = new QValueAxis(m_timeChart);
    m_msAxis->setLabelFormat(QStringLiteral("%d"));
    m_timeChart->addAxis(m_stepAxis, Qt::AlignBottom);
    m_timeChart->addAxis(m_msAxis, Qt::AlignLeft);
    m_times->attachAxis(m_stepAxis);
    m_times->attachAxis(m_msAxis);
    auto* timeView = new QChartView(m_timeChart, this);
    timeView->setObjectName(QStringLiteral("stepTimeChart"));
    timeView->setFocusPolicy(Qt::NoFocus);
    timeView->setMinimumSize(280, 200);
    layout->addWidget(timeView);
    Retranslate();
}

void StationCharts::Retranslate() {
    m_yieldChart->setTitle(tr("First-pass yield"));
    m_runAxis->setTitleText(tr("Runs"));
    m_timeChart->setTitle(tr("Step times"));
    m_msAxis->setTitleText(tr("ms"));
    m_p50->setLabel(tr("Median"));
    m_p90->setLabel(tr("90th percentile"));
}

void StationCharts::AddReport(const StationReport& report) {
    if (report.firstPassYield) {
        // A report without a yield adds no point but still moves the run axis. A yield of 0.85 at
        // run 20 is plotted at (20, 85).
        m_yield->append(static_cast<double>(report.runs), *report.firstPassYield * 100.0);
    }
    // At least 1, so a report of zero runs does not give an empty range.
    m_runAxis->setRange(0, std::max<double>(1.0, static_cast<double>(report.runs)));
    // One tick per run up to ten runs, plus the tick at zero: 4 runs give 5 ticks, and 50 runs
    // give 11.
    m_runAxis->setTickCount(std::min<int>(static_cast<int>(report.runs), 10) + 1);

    QStringList names;
    // Both sets are emptied each time, so the bars show only the latest report's steps.
    m_p50->remove(0, m_p50->count());
    m_p90->remove(0, m_p90->count());
    int64_t highest = 0;
    for (const StepTimes& times : report.stepTimes) {
        names << QString::fromStdString(times.step);
        m_p50->append(static_cast<double>(times.p50Ms));
        m_p90->append(static_cast<double>(times.p90Ms));
        highest = std::max(highest, times.p90Ms);
    }
    m_stepAxis->setCategories(names);
    // Ten percent headroom above the highest 90th percentile, and at least 1 so an all-zero report
    // still has a range; a highest of 200 ms gives 0 to 220.
    m_msAxis->setRange(0, std::max<double>(1.0, static_cast<double>(highest) * 1.1));
}

std::vector<double> StationCharts::YieldPoints() const {
    std::vector<double> points;
    // Only the y values are returned, which are the percentages.
    for (const QPointF& point : m_yield->points()) {
        points.push_back(point.y());
    }
    return points;
}

std::vector<QString> StationCharts::StepNames() const {
    const QStringList names = m_stepAxis->categories();
    return {names.begin(), names.end()};
}

std::vector<double> StationCharts::StepMedians() const {
    std::vector<double> values;
    for (int i = 0; i < m_p50->count(); ++i) {
        values.push_back(m_p50->at(i));
    }
    return values;
}
