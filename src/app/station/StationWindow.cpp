/*
 * Runs the station core on a worker thread and mirrors its events in the window. Start checks the
 * plan, the ports and the record store, builds one tile per port and starts the thread. Relay
 * copies each RunEvent and queues OnStationEvent on the window's thread, and Stop raises the
 * StopEvent. A 50 ms timer polls m_threadDone and, once it is set, joins the thread and calls
 * FinishThread, which delivers the queued events before closing the record store.
 * m_thread.joinable() serves as the running flag that EnableControls, LoadPlan and Start read, so
 * it stays true until the join.
 */
#include "app/station/StationWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/station/StationCharts.h"
#include "app/station/StationTile.h"
#include "platform/MessageBox.h"
#include "platform/StopEvent.h"
#include "station/PlanFile.h"
#include "station/RecordStores.h"
#include "station/Station.h"
#include "station/StationReport.h"

// Copies each event on the run's thread and hands it to the window's thread.
class StationWindow::Relay : public RunEvents {
public:
    explicit Relay(StationWindow* window) : m_window(window) {}

    // This runs on the station's thread, and the event's pointers are valid only during the call,
    // so every field is copied by value before anything is queued.
    void OnEvent(const RunEvent& event) override {
        StationEventCopy copy;
        copy.kind = event.kind;
        copy.port = event.port;
        copy.stepIndex = event.stepIndex;
        copy.stepCount = event.stepCount;
        copy.stepName = event.stepName;
        copy.text = event.text;
        if (event.run != nullptr) {
            copy.moduleSerial = event.run->moduleSerial;
            // The full run record is copied only at RunEnd; every other event carries just the
            // serial.
            if (event.kind == RunEventKind::RunEnd) {
                copy.run = *event.run;
            }
        }
        if (event.step != nullptr) {
            copy.step = *event.step;
        }
        StationWindow* window = m_window;
        // The copy is captured by value so that it outlives this call; the queued connection runs
        // the lambda later on the window's thread.
        QMetaObject::invokeMethod(
            window, [window, copy] { window->OnStationEvent(copy); }, Qt::QueuedConnection);
    }

private:
    StationWindow* m_window;
};

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// This is passed to OpenRecordStore as its way to read environment variables.
const char* Environment(const char* name) {
    return std::getenv(name);
}

// Why a run did not pass: its first step that failed or errored, with the step's own message.
QString FailureOf(const RunRecord& run) {
    // The first failing or erroring step wins: with steps pass, fail ("Voltage", "low") and then
    // error, the result is "Voltage: low". A passing run yields an empty string, which clears the
    // tile's message.
    for (const StepRecord& step : run.steps) {
        if (step.outcome == StepOutcome::Fail || step.outcome == StepOutcome::Error) {
            return Text(step.name + ": " + step.message);
        }
    }
    return QString();
}

}  // namespace

StationWindow::StationWindow(QWidget* parent)
    : QWidget(parent), m_relay(std::make_unique<Relay>(this)), m_stopEvent(std::make_unique<StopEvent>()) {
    setWindowFlags(Qt::Window);
    setObjectName(QStringLiteral("stationWindow"));
    resize(900, 640);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_operatorLabel = new QLabel(this);
    m_operator = new QLineEdit(this);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_batchLabel = new QLabel(this);
    m_batch = new QLineEdit(this);
    m_batch->setObjectName(QStringLiteral("batch"));
    m_portsLabel = new QLabel(this);
    m_ports = new QLineEdit(this);
    m_ports->setObjectName(QStringLiteral("ports"));
    m_planLabel = new QLabel(this);
    m_planPath = new QLineEdit(this);
    m_planPath->setObjectName(QStringLiteral("plan"));
    m_planName = new QLabel(this);
    m_operatorLabel->setBuddy(m_operator);
    m_batchLabel->setBuddy(m_batch);
    m_portsLabel->setBuddy(m_ports);
    m_planLabel->setBuddy(m_planPath);
    fields->addRow(m_operatorLabel, m_operator);
    fields->addRow(m_batchLabel, m_batch);
    fields->addRow(m_portsLabel, m_ports);
    auto* planRow = new QHBoxLayout;
    planRow->addWidget(m_planPath, 1);
    planRow->addWidget(m_planName);
    fields->addRow(m_planLabel, planRow);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    auto* commands = new QVBoxLayout;
    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("start"));
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("stop"));
    commands->addWidget(m_start);
    commands->addWidget(m_stop);
    m_passedLabel = new QLabel(this);
    m_passedLabel->setObjectName(QStringLiteral("passed"));
    m_failedLabel = new QLabel(this);
    m_failedLabel->setObjectName(QStringLiteral("failed"));
    commands->addWidget(m_passedLabel);
    commands->addWidget(m_failedLabel);
    commands->addStretch(1);
    top->addLayout(commands);
    layout->addLayout(top);

    m_tileArea = new QWidget(this);
    m_tileGrid = new QGridLayout(m_tileArea);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_tileArea);
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll, 1);
    m_charts = new StationCharts(this);
    layout->addWidget(m_charts);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    // Barcode scanners type into the fields and end with Enter: Enter moves on as Tab does.
    for (QLineEdit* field : {m_operator, m_batch, m_ports, m_planPath}) {
        // focusNextChild sends the focus along the tab order set below.
        connect(field, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }
    // editingFinished fires on Enter and on losing focus. The plan is reread only when nothing is
    // running, the field is not empty and the path differs from the loaded plan's, so leaving the
    // field unchanged does not reread the file.
    connect(m_planPath, &QLineEdit::editingFinished, this, [this] {
        if (!Running() && !m_planPath->text().isEmpty() &&
            (!m_plan || Text(m_plan->path) != m_planPath->text())) {
            LoadPlan(m_planPath->text());
        }
    });
    setTabOrder(m_operator, m_batch);
    setTabOrder(m_batch, m_ports);
    setTabOrder(m_ports, m_planPath);
    // After the plan field, Enter moves the focus to Start, and eventFilter makes a further Enter
    // press it, so a scanner can start the station without a mouse.
    setTabOrder(m_planPath, m_start);
    setTabOrder(m_start, m_stop);
    for (QPushButton* button : {m_start, m_stop}) {
        button->installEventFilter(this);
    }
    connect(m_start, &QPushButton::clicked, this, [this] { Start(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { Stop(); });
    // Each timer tick checks whether the thread has finished; the timer runs only between Start
    // and FinishThread.
    connect(&m_poll, &QTimer::timeout, this, [this] { CheckThreadEnd(); });
    m_poll.setInterval(50);

    Retranslate();
    UpdateCounters();
    EnableControls();
    m_operator->setFocus();
}

StationWindow::~StationWindow() {
    m_poll.stop();
    // Raising the stop event before the join lets the runs end so that the join can return; the
    // destructor does not call FinishThread.
    if (m_thread.joinable()) {
        m_stopEvent->Raise();
        m_thread.join();
    }
}

void StationWindow::Retranslate() {
    setWindowTitle(tr("Production Station"));
    m_operatorLabel->setText(tr("&Operator:"));
    m_batchLabel->setText(tr("&Batch:"));
    m_portsLabel->setText(tr("&Ports:"));
    m_ports->setPlaceholderText(QStringLiteral("/dev/ttyUSB0, /dev/ttyUSB1"));
    m_planLabel->setText(tr("P&lan:"));
    m_start->setText(tr("&Start"));
    m_stop->setText(tr("S&top"));
    for (auto& [port, tile] : m_tiles) {
        tile->Retranslate();
    }
    m_charts->Retranslate();
    UpdateCounters();
}

void StationWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QWidget::changeEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // The runs end at once when stopped; their records are kept before the thread ends.
    if (m_thread.joinable()) {
        // The join blocks this thread until the runs end; FinishThread then applies the events
        // they posted, so the last counts and charts are updated before the window closes.
        m_stopEvent->Raise();
        m_thread.join();
        FinishThread();
    }
    QWidget::closeEvent(event);
}

bool StationWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter presses a focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (button->isEnabled()) {
                button->click();
            }
            // Enter is consumed even on a disabled button, so it reaches no other handler.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool StationWindow::LoadPlan(const QString& path) {
    if (Running()) {
        return false;
    }
    const PlanLoad load = LoadPlanFile(path.toStdString());
    // The path stays in the field even when loading fails, so the operator sees which file was
    // rejected.
    m_planPath->setText(path);
    if (!load.plan) {
        // A rejected load also drops the plan that was loaded before, so a later Start has to load
        // a plan again.
        m_plan.reset();
        m_planName->clear();
        std::string text = tr("The plan cannot be used:").toStdString();
        for (const PlanError& error : load.errors) {
            text += "\n" + error.Text();
        }
        ShowMessageBox(text, tr("Production Station").toStdString(), MB_OK | MB_ICONERROR);
        EnableControls();
        return false;
    }
    m_plan = load.plan;
    m_planName->setText(Text(m_plan->name));
    EnableControls();
    return true;
}

void StationWindow::SetPorts(const QStringList& ports) {
    m_ports->setText(ports.join(QStringLiteral(", ")));
}

std::vector<StationTile*> StationWindow::Tiles() const {
    std::vector<StationTile*> tiles;
    for (const auto& [port, tile] : m_tiles) {
        tiles.push_back(tile);
    }
    return tiles;
}

void StationWindow::MakeTiles(const std::vector<std::string>& ports) {
    // The tiles of an earlier start are deleted, so ports that are no longer given do not keep
    // showing.
    for (auto& [port, tile] : m_tiles) {
        delete tile;
    }
    m_tiles.clear();
    // Start calls this only with at least one port, so there are between 1 and 4 columns: with 6
    // ports, place 5 goes to row 1, column 1.
    const int columns = ports.size() > 4 ? 4 : static_cast<int>(ports.size());
    int place = 0;
    for (const std::string& port : ports) {
        auto* tile = new StationTile(Text(port), m_tileArea);
        m_tileGrid->addWidget(tile, place / columns, place % columns);
        m_tiles[port] = tile;
        ++place;
    }
}

bool StationWindow::Start() {
    if (Running()) {
        return false;
    }
    const std::string title = tr("Production Station").toStdString();
    // The plan is loaded again when none is held or when the path field was edited after the last
    // load.
    if (!m_plan || Text(m_plan->path) != m_planPath->text()) {
        if (m_planPath->text().isEmpty()) {
            ShowMessageBox(tr("Give the plan file to run.").toStdString(), title, MB_OK | MB_ICONERROR);
            m_planPath->setFocus();
            return false;
        }
        if (!LoadPlan(m_planPath->text())) {
            return false;
        }
    }
    std::vector<std::string> ports;
    // " /dev/ttyUSB0, ,/dev/ttyUSB1 " gives two ports: split drops the empty parts and trimming
    // drops the blank one.
    for (const QString& part : m_ports->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString port = part.trimmed();
        if (!port.isEmpty()) {
            ports.push_back(port.toStdString());
        }
    }
    if (ports.empty()) {
        ShowMessageBox(tr("Give the ports to run on, separated by commas.").toStdString(), title,
                       MB_OK | MB_ICONERROR);
        m_ports->setFocus();
        return false;
    }
    std::vector<StationPort> stationPorts;
    for (const std::string& port : ports) {
        // Every port takes the plan's USB link setting.
        stationPorts.push_back({port, m_plan->link.usb});
    }
    // A non-empty text names the repeated ports, and Start refuses to begin.
    if (const std::string repeated = RepeatedPortText(stationPorts); !repeated.empty()) {
        ShowMessageBox(repeated, title, MB_OK | MB_ICONERROR);
        m_ports->setFocus();
        return false;
    }
    std::string error;
    // The store is opened for each start and reset in FinishThread.
    m_records = OpenRecordStore(m_recordsWhere, Environment, &error);
    if (m_records == nullptr) {
        ShowMessageBox(tr("The records cannot be opened:").toStdString() + "\n" + error, title,
                       MB_OK | MB_ICONERROR);
        return false;
    }

    // Tiles are remade only after every check has passed, so a refused Start leaves the earlier
    // tiles untouched.
    MakeTiles(ports);
    StationOptions options;
    // This points into m_plan; LoadPlan refuses while the station runs, so the plan cannot be
    // replaced under the thread.
    options.plan = &*m_plan;
    options.ports = std::move(stationPorts);
    options.loop = true;
    options.setup.station = DefaultStationName();
    if (options.setup.station.empty()) {
        options.setup.station = "station";
    }
    options.setup.operatorName = m_operator->text().trimmed().toStdString();
    options.setup.batch = m_batch->text().trimmed().toStdString();
    options.records = m_records.get();
    options.events = m_relay.get();
    // Clearing the event before handing over its descriptor keeps a stop from the previous session
    // from ending the new runs at once.
    m_stopEvent->Clear();
    options.stopFd = m_stopEvent->Fd();
    // m_threadDone is atomic because the station's thread writes it and the timer reads it.
    m_threadDone = false;
    m_stopping = false;
    // options is captured by value, so the thread's copy outlives this function.
    m_thread = std::thread([this, options] {
        RunStation(options);
        m_threadDone = true;
    });
    m_poll.start();
    m_status->setText(tr("Running %1.").arg(Text(m_plan->name)));
    EnableControls();
    m_stop->setFocus();
    return true;
}

void StationWindow::Stop() {
    // A second press while stopping does nothing; the thread is joined by the timer, not here.
    if (!Running() || m_stopping) {
        return;
    }
    m_stopping = true;
    m_stopEvent->Raise();
    m_status->setText(tr("Stopping…"));
    EnableControls();
}

void StationWindow::CheckThreadEnd() {
    // Joining only after m_threadDone is set means the join returns at once, so the timer never
    // blocks the window.
    if (m_thread.joinable() && m_threadDone) {
        m_thread.join();
        FinishThread();
    }
}

void StationWindow::FinishThread() {
    m_poll.stop();
    // The events the runs posted before they ended come first.
    QCoreApplication::sendPostedEvents(this);
    // The record store is closed only after those events are handled and the thread has ended.
    m_records.reset();
    m_stopping = false;
    m_status->setText(tr("Stopped."));
    EnableControls();
    m_start->setFocus();
}

void StationWindow::EnableControls() {
    const bool running = Running();
    for (QLineEdit* field : {m_operator, m_batch, m_ports, m_planPath}) {
        field->setReadOnly(running);
    }
    m_start->setEnabled(!running);
    // Stop stays disabled while stopping, so the stop event is raised once per session.
    m_stop->setEnabled(running && !m_stopping);
}

void StationWindow::UpdateCounters() {
    m_passedLabel->setText(tr("Passed: %1").arg(m_passed));
    m_failedLabel->setText(tr("Failed: %1").arg(m_failed));
}

QString StationWindow::StatusText() const {
    return m_status->text();
}

void StationWindow::OnStationEvent(const StationEventCopy& event) {
    const auto found = m_tiles.find(event.port);
    // Events for ports without a tile are dropped.
    if (found == m_tiles.end()) {
        return;
    }
    StationTile* tile = found->second;
    switch (event.kind) {
        case RunEventKind::Waiting:
            tile->ShowWaiting(Text(event.text));
            break;
        case RunEventKind::RunStart:
            // Without a plan, the count is 0, which the tile shows as a 0..1 bar.
            tile->ShowRunStart(Text(event.moduleSerial), m_plan ? static_cast<int>(m_plan->steps.size()) : 0);
            break;
        case RunEventKind::Prompt:
            tile->ShowPrompt(Text(event.text));
            break;
        case RunEventKind::StepStart:
            tile->ShowStepStart(event.stepIndex, event.stepCount, Text(event.stepName));
            break;
        case RunEventKind::StepEnd:
            if (event.step) {
                tile->ShowStepEnd(event.step->index, Text(event.moduleSerial));
            }
            break;
        case RunEventKind::RunEnd:
            if (event.run) {
                tile->ShowRunEnd(event.run->outcome, Text(event.run->moduleSerial), FailureOf(*event.run));
                // Every outcome other than Pass counts as failed.
                ++(event.run->outcome == RunOutcome::Pass ? m_passed : m_failed);
                m_runs.push_back(*event.run);
                // All runs so far are summarised again at each RunEnd, and the charts get the new
                // report.
                m_charts->AddReport(MakeStationReport(m_runs));
                UpdateCounters();
            }
            break;
        case RunEventKind::RecordKept:
            break;
        case RunEventKind::RecordWaiting:
        case RunEventKind::RecordFailed:
            tile->ShowNote(Text(event.text));
            // Record problems also go to the status line, prefixed with the port.
            m_status->setText(Text(event.port + ": " + event.text));
            break;
    }
}
