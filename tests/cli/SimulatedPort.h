#pragma once
// A simulated module served on a real pseudo-terminal in the test process, for whorlix-cli to open by its
// path. The test sees and sets the module's state directly. Each capture attempt takes a sensor's time on the
// program's clock: on a virtual clock (VirtualTime, made before the port) it is what moves the clock on to
// the finger the timer lays while the program waits for one.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

struct SimulatedPort {
    static constexpr uint32_t kCaptureMs = 10;

    // A finger lands this long after the sensor is switched on, and again after each capture.
    explicit SimulatedPort(int fingerAfterMs = 30, bool pace = false) {
        if (fingerAfterMs >= 0) {
            SimAutoPress press;
            press.fingerId = 7;
            press.afterSensorOnMs = fingerAfterMs;
            press.holdMs = 200;
            press.liftOnCapture = true;
            module.SetAutoPress(press);
        }
        module.SetCaptureTime(kCaptureMs);
        SimSerialOptions options;
        options.pace = pace;
        started = endpoint.Start(options) == 0;
    }
    ~SimulatedPort() { endpoint.Stop(); }

    // The global options that reach this module, followed by the command.
    std::vector<std::string> Args(std::vector<std::string> command) const {
        std::vector<std::string> args{"--port", endpoint.DevicePath()};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    SimModule module;
    SimSerialEndpoint endpoint{module};
    bool started = false;
};
