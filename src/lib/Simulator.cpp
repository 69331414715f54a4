// SPDX-License-Identifier: Apache-2.0
#include "whorlix/Simulator.h"

#include <cstring>

#include "lib/ModuleState.h"
#include "lib/SimulatorState.h"

namespace whorlix {

using namespace libwhorlix;

// A Simulator is built from a state only by Start. The moves are defaulted, so a moved-from
// Simulator holds no state.
Simulator::Simulator(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Simulator::Simulator(Simulator&&) noexcept = default;
Simulator& Simulator::operator=(Simulator&&) noexcept = default;
Simulator::~Simulator() = default;

Result<Simulator> Simulator::Start(const SimulatorOptions& options) {
    auto state = std::make_unique<State>();
    SimModule& module = state->module.Module();
    // A capacity that SetCapacity refuses ends Start as an Argument error, before the serial line
    // is started.
    if (!module.SetCapacity(options.capacity)) {
        return MakeError(ErrorKind::Argument, 0,
                         "capacity: " + std::to_string(options.capacity) + " is outside 1 to " +
                             std::to_string(SIM_MAX_CAPACITY));
    }
    if (!options.autoFinger) {
        // Without autoFinger the automatic press is cleared with an empty setting, so a finger
        // lands only through PressFinger.
        module.SetAutoPress({});
    }
    // StartSerial returns 0 or an errno, and strerror turns that errno into the error's text.
    const int error = state->module.StartSerial();
    if (error != 0) {
        return MakeError(ErrorKind::LinkFailed, 0,
                         std::string("the simulated module does not start: ") + std::strerror(error));
    }
    // The state is moved in as a pointer, so its address stays fixed; Internal hands it out by
    // reference.
    return Simulator(std::move(state));
}

const std::string& Simulator::Port() const {
    return m_state->module.DevicePath();
}

void Simulator::PressFinger(uint32_t finger) {
    m_state->module.Module().PressFinger(finger);
}

void Simulator::LiftFinger() {
    m_state->module.Module().LiftFinger();
}

int Simulator::TemplateCount() const {
    return m_state->module.Module().TemplateCount();
}

// These four calls act on the serial line's faults, not on the simulated module itself.
void Simulator::SetSilent(bool silent) {
    m_state->module.Faults().SetSilent(silent);
}

void Simulator::AnswerLate(uint32_t milliseconds) {
    m_state->module.Faults().AnswerLate(milliseconds);
}

void Simulator::HangUpAfter(uint32_t packets) {
    m_state->module.Faults().HangUpAfter(packets);
}

void Simulator::ClearFaults() {
    m_state->module.Faults().ClearFaults();
}

Simulator::State& Simulator::Internal() const {
    return *m_state;
}

}  // namespace whorlix
