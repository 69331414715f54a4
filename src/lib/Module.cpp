// SPDX-License-Identifier: Apache-2.0
#include "whorlix/Module.h"

#include "lib/Operate.h"
#include "lib/SimulatorState.h"
#include "operations/Capacity.h"
#include "operations/Connect.h"
#include "operations/Enroll.h"
#include "operations/ModuleCapacity.h"
#include "operations/Texts.h"
#include "platform/SingleDriveSource.h"
#include "protocol/OpenFailureText.h"
#include "protocol/StopCleanup.h"

namespace whorlix {

using namespace libwhorlix;

namespace {

// The link's settings for the options; nothing, with the error, for a rate the module cannot take.
std::optional<LinkSettings> SettingsOf(const OpenOptions& options, ModuleState& state, Error& error) {
    LinkSettings settings;
    settings.deviceId = options.deviceId;
    if (options.transport == Transport::Usb) {
        settings.mode = COMM_MODE_USB;
        // A simulator prepares the link itself. A named port wraps the current SCSI drive source
        // in a single-drive source owned by state, so the pointer stored in the link lives as long
        // as the state. With no port, the current source is used directly.
        if (options.simulator != nullptr) {
            options.simulator->Internal().module.PrepareLink(state.link, COMM_MODE_USB, "");
        } else if (!options.port.empty()) {
            state.drive = std::make_unique<SingleDriveSource>(CurrentScsiDriveSource(), options.port);
            state.link.m_pDriveSource = state.drive.get();
        } else {
            state.link.m_pDriveSource = &CurrentScsiDriveSource();
        }
        return settings;
    }
    settings.mode = COMM_MODE_SERIAL;
    // A negative index means the rate is not one the module takes.
    settings.baudIndex = BaudIndexOfRate(options.baud);
    if (settings.baudIndex < 0) {
        error = MakeError(ErrorKind::Argument, 0,
                          "baud: " + std::to_string(options.baud) +
                              " is not a rate the module takes (9600, 19200, 38400, 57600, 115200, 230400, "
                              "460800 or 921600)");
        return std::nullopt;
    }
    if (options.simulator != nullptr) {
        // With a simulator, raw bulk is switched off and the port is the simulator's own.
        options.simulator->Internal().module.Module().SetRawBulk(false);
        settings.port = options.simulator->Port();
    } else {
        settings.port = options.port;
    }
    // An empty port is refused here, whether it came from the caller or from the simulator.
    if (settings.port.empty()) {
        error = MakeError(ErrorKind::Argument, 0, "no port given");
        return std::nullopt;
    }
    return settings;
}

}  // namespace

size_t TemplateSize() {
    return TEMPLATE_SIZE;
}

int EnrollMostCaptures() {
    return ENROLL_MOST_CAPTURES;
}

Module::Module(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Module::Module(Module&&) noexcept = default;
// Closes this module before taking the other's state. Self-assignment is skipped so the module is
// not closed and then moved into itself.
Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        Close();
        m_state = std::move(other.m_state);
    }
    return *this;
}
Module::~Module() {
    Close();
}

// Builds the state and wires the link's stop descriptor, stop flag and wait pump to it. It then
// connects, settles the capacity and wraps the state in a Module. After the connection is made,
// each failure closes it before returning the error.
Result<Module> Module::Open(const OpenOptions& options) {
    auto state = std::make_unique<State>();
    State& s = *state;
    s.link.SetStopFd(s.stop.Fd());
    s.link.m_pStop = &s.stopFlag;
    // The pump captures s by reference. This holds because the state lives on the heap and is
    // moved into the Module by pointer, so its address does not change.
    s.link.SetWaitPump([&s] { StopRequested(s); });
    s.interruptCheck = options.interruptCheck;
    Error error;
    const std::optional<LinkSettings> settings = SettingsOf(options, s, error);
    if (!settings) {
        return error;
    }
    s.port = settings->port;
    const ConnectOutcome connected = Connect(s.link, *settings, nullptr, true);
    if (!connected.Ok()) {
        s.link.CloseConnection();
        // When the connect failure carries text, the error is built from that text with only the
        // reason kept; otherwise ErrorOf builds it from the outcome.
        if (!connected.failure.text.empty()) {
            return MakeError(
                ErrorKind::LinkFailed, 0,
                OpenFailureOneLine(connected.failure.text,
                                   // The hint names whorlix-cli's commands, which are not the caller's.
                                   OpenFailureReason{connected.failure.reason, {}, {}, {}}));
        }
        return ErrorOf(s, connected);
    }
    s.open = true;
    // A simulated module's capacity is known; any other is found on the module.
    const int given = options.capacity > 0 ? options.capacity
                      : options.simulator != nullptr
                          ? options.simulator->Internal().module.Module().Capacity()
                          : 0;
    const CapacityOutcome capacity =
        given > 0 ? GivenCapacity(given) : DetectCapacity(s.link, Capacities(false));
    if (!capacity.Ok()) {
        const Error failure = ErrorOf(s, capacity);
        s.link.CloseConnection();
        return failure;
    }
    UseCapacity(s.link, capacity);
    return Module(std::move(state));
}

void Module::Close() {
    // A moved-from module has no state, and after the first close open is false, so a repeated
    // Close does no link work.
    if (!m_state) {
        return;
    }
    // Waits for an operation of another thread to end: ask it to stop first.
    m_state->Cancel();
    const std::lock_guard<std::mutex> lock(m_state->busy);
    if (m_state->open) {
        {
            // The sensor is switched off inside a StopCleanup scope, which ends before the
            // connection is closed.
            const StopCleanup cleanup(m_state->link);
            m_state->link.SwitchSensor(0);
        }
        m_state->link.CloseConnection();
        m_state->open = false;
    }
    // The stop descriptor and flag are reset after the Cancel above.
    m_state->stop.Clear();
    m_state->stopFlag = 0;
}

bool Module::IsOpen() const {
    return m_state && m_state->open;
}

int Module::Capacity() const {
    // A moved-from module reports 0.
    return m_state ? m_state->link.m_nFpCount : 0;
}

void Module::Cancel() {
    if (m_state) {
        m_state->Cancel();
    }
}

void Module::SetInterruptCheck(std::function<bool()> check) {
    if (m_state) {
        // Takes the busy lock so the check is not replaced while an operation holds that lock.
        const std::lock_guard<std::mutex> lock(m_state->busy);
        m_state->interruptCheck = std::move(check);
    }
}

}  // namespace whorlix

namespace libwhorlix {

using whorlix::Events;

// Gives an empty Status on success; otherwise it gives ErrorOf's error.
Status StatusOf(ModuleState& state, const Outcome& outcome) {
    if (outcome.Ok()) {
        return {};
    }
    return ErrorOf(state, outcome);
}

// Returns null when the ID lies in 1 to the link's count; otherwise it fills error and returns its
// address. With a count of 1000, IDs 0 and 1001 are refused and 1000 passes.
const Error* IdRefusal(ModuleState& state, int id, Error& error) {
    if (id >= 1 && id <= state.link.m_nFpCount) {
        return nullptr;
    }
    error =
        MakeError(ErrorKind::Argument, 0,
                  "ID " + std::to_string(id) + " is outside 1 to " + std::to_string(state.link.m_nFpCount));
    return &error;
}

Error TemplateSizeError(size_t size) {
    return MakeError(
        ErrorKind::Argument, 0,
        "a template is " + std::to_string(TEMPLATE_SIZE) + " bytes, not " + std::to_string(size));
}

// Registers itself as the link's progress window for its lifetime, and the destructor unregisters
// it, so it must be scoped around the transfer.
TransferProgress::TransferProgress(ModuleState& state, const Events& events)
    : m_state(state), m_events(events) {
    m_state.link.SetProgressWindow(this);
}

TransferProgress::~TransferProgress() {
    m_state.link.SetProgressWindow(nullptr);
}

// Only transfer-progress messages reach the callback, with wParam as the amount done out of 100
// and lParam turned into text. Other messages are ignored.
intptr_t TransferProgress::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_TRANSFER_PROGRESS && m_events.progress) {
        m_events.progress(static_cast<int64_t>(wParam), 100, TransferText(lParam));
    }
    return 0;
}

// Text passes through PlainText first; with no callback set, nothing happens.
void EventSink::Prompt(const std::string& text) {
    if (m_events.prompt) {
        m_events.prompt(PlainText(text));
    }
}

void EventSink::Progress(int64_t done, int64_t total, const std::string& text) {
    if (m_events.progress) {
        m_events.progress(done, total, PlainText(text));
    }
}

}  // namespace libwhorlix
