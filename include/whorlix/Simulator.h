// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "whorlix/Export.h"
#include "whorlix/Result.h"

/// @file
/// A simulated module in the program's own process, so that code can be tried without hardware: served
/// on a pseudo-terminal for the serial line, and as a drive for USB. A finger lands on its sensor a moment
/// after the sensor is switched on, lifts once captured and lands again, as a person's does.

namespace whorlix {

struct SimulatorOptions {
    /// The highest template ID, 1 to 5000.
    int capacity = 3000;
    /// Lays a finger on the sensor whenever it is switched on; false leaves that to PressFinger().
    bool autoFinger = true;
};

class WHORLIX_API Simulator {
public:
    static Result<Simulator> Start(const SimulatorOptions& options = {});

    Simulator(Simulator&&) noexcept;
    Simulator& operator=(Simulator&&) noexcept;
    /// Stops serving; a module opened on it then finds the line gone.
    ~Simulator();

    /// The terminal to open as a serial port (at 115200 baud until its baud rate is set).
    const std::string& Port() const;
    /// Lays the finger (each number is another finger) on the sensor, or takes it away.
    void PressFinger(uint32_t finger = 1);
    void LiftFinger();
    /// Templates held.
    int TemplateCount() const;

    /// Faults of the serial line, as a real module shows them now and then: answers nothing while silent;
    /// answers the next command late by this long; hangs the line up after that many more packets.
    void SetSilent(bool silent);
    void AnswerLate(uint32_t milliseconds);
    void HangUpAfter(uint32_t packets);
    void ClearFaults();

    struct State;
    /// For Module::Open.
    State& Internal() const;

private:
    explicit Simulator(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace whorlix
