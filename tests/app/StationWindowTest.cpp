// The production station's window on two simulated modules over real pseudo-terminals: a run to a pass on
// both tiles with its serial numbers and counters, Stop, a plan with a mistake, and the keyboard alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/station/StationCharts.h"
#include "app/station/StationTile.h"
#include "app/station/StationWindow.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "station/PlanFile.h"
#include "station/SqliteRecordStore.h"
#include "support/TestSupport.h"
#include "tests/app/DialogFixture.h"

namespace {

// Processes the window's events until the condition holds; the bound only guards against a hang.
bool WaitFor(const std::function<bool()>& done) {
    // Each pass handles queued events for up to 20 ms and then sleeps 2 ms, so the loop does not
    // spin when nothing is queued. The 120000 ms limit turns a hang into a false return that the
    // callers assert on.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 120000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void PressKey(QWidget* widget, int key, const QString& text = QString()) {
    // sendEvent delivers at once, so the widget has handled both press and release before this
    // returns. The text carries the typed character.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Qt letter key codes are the upper-case values, so "b" is sent as Key_B with text "b".
        // Digits are unchanged: "7" goes as Key_7.
        PressKey(widget, c.toUpper().unicode(), QString(c));
    }
}

class StationWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        // Two modules, each with its own endpoint. m_ports gets their device paths in module
        // order, and the window is given those ports.
        for (int i = 0; i < 2; ++i) {
            m_modules.push_back(std::make_unique<SimModule>());
            m_modules.back()->SetParam(PARAM_BAUDRATE, 5);
            SimAutoPress press;
            press.afterSensorOnMs = 20;
            press.liftOnCapture = true;
            m_modules.back()->SetAutoPress(press);
            m_endpoints.push_back(std::make_unique<SimSerialEndpoint>(*m_modules.back()));
            // A non-zero return from Start means the endpoint could not be started, and the test
            // stops there.
            ASSERT_EQ(m_endpoints.back()->Start(), 0);
            m_ports << QString::fromStdString(m_endpoints.back()->DevicePath());
        }
        // The records file lives inside the temporary folder, so it is removed with the folder
        // after each test.
        m_recordsPath = m_folder.filePath(QStringLiteral("records.sqlite")).toStdString();
        m_window = std::make_unique<StationWindow>();
        m_window->SetRecords(QString::fromStdString(m_recordsPath));
        m_window->SetPorts(m_ports);
        m_window->show();
        // Processing events once after show lets the window settle before the tests check focus
        // and buttons.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The window is destroyed before the endpoints are stopped, so nothing the window owns is
        // still using an endpoint when it stops.
        m_window.reset();
        for (auto& endpoint : m_endpoints) {
            endpoint->Stop();
        }
    }

    QString WritePlan(const std::string& text) {
        // Every plan goes to the same plan.toml, so a later call overwrites an earlier one. The
        // mistake test depends on this name appearing as "plan.toml:3".
        const QString path = m_folder.filePath(QStringLiteral("plan.toml"));
        std::ofstream(path.toStdString()) << text;
        return path;
    }
    // Device information, a serial number from the records' counter, and standby.
    QString GoodPlan() {
        // device_id comes from the first module. The serial pattern numbers runs from the records'
        // counter, padded to four digits, giving T-0001 and T-0002 for the two runs.
        return WritePlan(
            "name = \"window test\"\n"
            "[link]\n"
            "baud = 115200\n"
            "device_id = " +
            std::to_string(m_modules[0]->DeviceId()) +
            "\n"
            "[[step]]\n"
            "kind = \"device-info\"\n"
            "[[step]]\n"
            "kind = \"serial-number\"\n"
            "pattern = \"T-{counter:04}\"\n"
            "[[step]]\n"
            "kind = \"standby\"\n");
    }
    bool BothPassed() const {
        const auto tiles = m_window->Tiles();
        // The size is checked first, because the tiles exist only once a run has started, and
        // indexing an empty list would be out of range.
        return tiles.size() == 2 && tiles[0]->CurrentState() == StationTile::State::Passed &&
               tiles[1]->CurrentState() == StationTile::State::Passed;
    }
    std::vector<RunRecord> KeptRuns() const {
        std::string error;
        // The store is opened again from the file, so the check sees what was written to disk. The
        // range 0 to INT64_MAX takes every run. If the store fails to open, the test records a
        // failure and gets an empty list.
        auto records = OpenSqliteRecordStore(m_recordsPath, &error);
        EXPECT_NE(records, nullptr) << error;
        return records != nullptr ? records->Runs(0, INT64_MAX) : std::vector<RunRecord>{};
    }

    QTemporaryDir m_folder;
    std::vector<std::unique_ptr<SimModule>> m_modules;
    std::vector<std::unique_ptr<SimSerialEndpoint>> m_endpoints;
    QStringList m_ports;
    std::string m_recordsPath;
    std::unique_ptr<StationWindow> m_window;
};

TEST_F(StationWindowTest, BothModulesPassWithTheirSerialNumbersAndStopEndsTheThread) {
    MessageBoxCapture boxes;
    ASSERT_TRUE(m_window->LoadPlan(GoodPlan()));
    ASSERT_TRUE(m_window->Start());
    // While a run is going, Start is disabled and Stop enabled. Stop reverses this further down.
    EXPECT_TRUE(m_window->Running());
    EXPECT_FALSE(m_window->StartButton()->isEnabled());
    EXPECT_TRUE(m_window->StopButton()->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return BothPassed(); }));

    // Sets are used because the test does not fix which tile gets which serial number or port,
    // only that both appear once.
    std::set<QString> serials;
    std::set<QString> ports;
    for (StationTile* tile : m_window->Tiles()) {
        serials.insert(tile->Serial());
        ports.insert(tile->Port());
        EXPECT_EQ(tile->Outcome(), QStringLiteral("PASS"));
        EXPECT_EQ(tile->Step(), QStringLiteral("3/3 standby"));
        EXPECT_EQ(tile->StepsDone(), 3);
        EXPECT_EQ(tile->StepCount(), 3);
    }
    EXPECT_EQ(serials, (std::set<QString>{QStringLiteral("T-0001"), QStringLiteral("T-0002")}));
    EXPECT_EQ(ports, (std::set<QString>{m_ports[0], m_ports[1]}));
    EXPECT_EQ(m_window->Passed(), 2);
    EXPECT_EQ(m_window->Failed(), 0);
    // The charts follow each run: every module so far passed first time, and each step has its time.
    const std::vector<double> yield = m_window->Charts()->YieldPoints();
    // There is one yield point per run, so two passes give two points, and the last is 100.
    ASSERT_EQ(yield.size(), 2u);
    EXPECT_DOUBLE_EQ(yield.back(), 100.0);
    EXPECT_EQ(m_window->Charts()->StepNames(),
              (std::vector<QString>{QStringLiteral("device-info"), QStringLiteral("serial-number"),
                                    QStringLiteral("standby")}));

    m_window->Stop();
    // Stop is disabled at once, but Running stays true until the run ends, so the test waits for
    // it before checking Start again.
    EXPECT_FALSE(m_window->StopButton()->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return !m_window->Running(); }));
    EXPECT_TRUE(m_window->StartButton()->isEnabled());
    // Both passes were kept in the records.
    EXPECT_EQ(KeptRuns().size(), 2u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(StationWindowTest, APlanWithAMistakeIsShownWithItsLineAndDoesNotStart) {
    const QString path = WritePlan(
        "name = \"broken\"\n"
        "[[step]]\n"
        "kind = \"frobnicate\"\n");
    const PlanLoad load = LoadPlanFile(path.toStdString());
    ASSERT_FALSE(load.errors.empty());
    MessageBoxCapture boxes;
    EXPECT_FALSE(m_window->LoadPlan(path));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string& text = boxes.Boxes()[0].text;
    for (const PlanError& error : load.errors) {
        EXPECT_NE(text.find(error.Text()), std::string::npos) << text;
    }
    EXPECT_NE(text.find("plan.toml:3"), std::string::npos) << text;

    // Start reads the plan again and refuses it the same way.
    EXPECT_FALSE(m_window->Start());
    EXPECT_FALSE(m_window->Running());
    // The refused start created no tiles, and its refusal added the second box.
    EXPECT_TRUE(m_window->Tiles().empty());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_TRUE(m_window->StartButton()->isEnabled());
}

TEST_F(StationWindowTest, TheKeyboardAloneRunsTheStation) {
    MessageBoxCapture boxes;
    ASSERT_TRUE(m_window->LoadPlan(GoodPlan()));
    EXPECT_EQ(m_window->focusWidget(), m_window->OperatorField()) << "the operator's field comes first";
    // The ampersand gives the Start button a keyboard mnemonic.
    EXPECT_EQ(m_window->StartButton()->text(), QStringLiteral("&Start"));

    // A barcode scanner types and ends with Enter, which moves on to the next field, then to Start.
    Type(m_window->OperatorField(), QStringLiteral("ann"));
    PressKey(m_window->OperatorField(), Qt::Key_Return);
    ASSERT_EQ(m_window->focusWidget(), m_window->BatchField());
    Type(m_window->BatchField(), QStringLiteral("b7"));
    PressKey(m_window->BatchField(), Qt::Key_Return);
    ASSERT_EQ(m_window->focusWidget(), m_window->PortsField());
    // Nothing is typed into the ports field; Enter only moves the focus on, keeping the ports set
    // in SetUp.
    PressKey(m_window->PortsField(), Qt::Key_Return);
    ASSERT_EQ(m_window->focusWidget(), m_window->PlanField());
    PressKey(m_window->PlanField(), Qt::Key_Return);
    ASSERT_EQ(m_window->focusWidget(), m_window->StartButton());

    // Space presses the focused push button, which starts the run without a mouse.
    PressKey(m_window->StartButton(), Qt::Key_Space, QStringLiteral(" "));
    ASSERT_TRUE(m_window->Running());
    ASSERT_TRUE(WaitFor([this] { return BothPassed(); }));
    // Stop has the focus once started; Enter presses it.
    ASSERT_EQ(m_window->focusWidget(), m_window->StopButton());
    PressKey(m_window->StopButton(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return !m_window->Running(); }));
    // When the run ends, the focus goes back to Start, ready for the next batch.
    EXPECT_EQ(m_window->focusWidget(), m_window->StartButton());

    const std::vector<RunRecord> runs = KeptRuns();
    ASSERT_EQ(runs.size(), 2u);
    for (const RunRecord& run : runs) {
        // The operator and batch typed in are stored with every run, not only the first.
        EXPECT_EQ(run.operatorName, "ann");
        EXPECT_EQ(run.batch, "b7");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// View › Production Station… opens one station window, a window of its own owned by the main window.
using StationMenuTest = DialogFixture;

TEST_F(StationMenuTest, TheViewMenuOpensOneStationWindow) {
    EXPECT_TRUE(m_dlg->m_menu.productionStation->isEnabled()) << "usable before connecting";
    m_dlg->m_menu.productionStation->trigger();
    // The window has no meta-object of its own: it is found by its name.
    const auto named = m_dlg->findChildren<QWidget*>(QStringLiteral("stationWindow"));
    ASSERT_EQ(named.size(), 1);
    auto* station = dynamic_cast<StationWindow*>(named[0]);
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->isVisible());
    EXPECT_TRUE(station->isWindow());
    EXPECT_FALSE(station->Running());
    // A second trigger must not create a second window: the count of named children stays at one.
    m_dlg->m_menu.productionStation->trigger();
    EXPECT_EQ(m_dlg->findChildren<QWidget*>(QStringLiteral("stationWindow")).size(), 1);
}

}  // namespace
