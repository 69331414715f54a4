#pragma once
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/Plan.h"
#include "station/RunEvents.h"
#include "station/RunRecord.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;
class RecordStore;
class StationCharts;
class StationTile;
class StopEvent;

// What a run told the window, copied on the run's thread: the event's pointers live during its call only.
struct StationEventCopy {
    RunEventKind kind = RunEventKind::Waiting;
    std::string port;
    int stepIndex = -1;
    int stepCount = 0;
    std::string stepName;
    std::string text;
    std::string moduleSerial;        // the run's, from RunStart on
    std::optional<RunRecord> run;    // RunEnd
    std::optional<StepRecord> step;  // StepEnd
};

// The operator's window of the production station: a plan run by the station core on every port given at
// once, in a loop, each port a tile; the operator's and the batch's fields, counters of passes and
// failures, and charts of the shift. The core runs on a thread of its own; its events reach the window
// through its event loop; Stop raises the core's stop event and the window waits for the thread to end
// without blocking.
class StationWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(StationWindow)

public:
    explicit StationWindow(QWidget* parent = nullptr);
    ~StationWindow() override;
    StationWindow(const StationWindow&) = delete;
    StationWindow& operator=(const StationWindow&) = delete;

    // Reads the plan file; a plan with mistakes is shown in a message box, each mistake a line, and not
    // taken.
    bool LoadPlan(const QString& path);
    void SetPorts(const QStringList& ports);
    // Where the records are kept, as OpenRecordStore takes it: "" for the default file.
    void SetRecords(const QString& where) { m_recordsWhere = where.toStdString(); }

    // Starts the station on the ports given; false, with the reason in a message box, when it cannot.
    bool Start();
    // Asks every run to end; the thread is waited for by the window's timer.
    void Stop();
    // The station's thread still runs (until Stop's end is seen).
    bool Running() const { return m_thread.joinable(); }

    const std::optional<Plan>& LoadedPlan() const { return m_plan; }
    std::vector<StationTile*> Tiles() const;
    int Passed() const { return m_passed; }
    int Failed() const { return m_failed; }
    StationCharts* Charts() const { return m_charts; }
    QLineEdit* OperatorField() const { return m_operator; }
    QLineEdit* BatchField() const { return m_batch; }
    QLineEdit* PortsField() const { return m_ports; }
    QLineEdit* PlanField() const { return m_planPath; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* StopButton() const { return m_stop; }
    QString StatusText() const;

    // Takes an event of the core on the window's thread.
    void OnStationEvent(const StationEventCopy& event);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Relay;

    void Retranslate();
    void MakeTiles(const std::vector<std::string>& ports);
    void CheckThreadEnd();
    void UpdateCounters();
    void EnableControls();
    void FinishThread();

    std::optional<Plan> m_plan;
    std::string m_recordsWhere;
    std::unique_ptr<RecordStore> m_records;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<StopEvent> m_stopEvent;
    std::thread m_thread;
    std::atomic<bool> m_threadDone{false};
    bool m_stopping = false;
    QTimer m_poll;
    int m_passed = 0;
    int m_failed = 0;
    std::vector<RunRecord> m_runs;
    std::map<std::string, StationTile*> m_tiles;

    QLabel* m_operatorLabel = nullptr;
    QLineEdit* m_operator = nullptr;
    QLabel* m_batchLabel = nullptr;
    QLineEdit* m_batch = nullptr;
    QLabel* m_portsLabel = nullptr;
    QLineEdit* m_ports = nullptr;
    QLabel* m_planLabel = nullptr;
    QLineEdit* m_planPath = nullptr;
    QLabel* m_planName = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_passedLabel = nullptr;
    QLabel* m_failedLabel = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_tileArea = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    StationCharts* m_charts = nullptr;
};
