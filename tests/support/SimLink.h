#pragma once
#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "sim/SimSerialEndpoint.h"

// Records the transfer progress a device link reports.
class ProgressRecorder : public IWindowTarget {
public:
    struct Step {
        int percent;
        int kind;
    };
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_TRANSFER_PROGRESS) {
            steps.push_back({static_cast<int>(wParam), static_cast<int>(lParam)});
        }
        return 0;
    }
    std::vector<int> Percents() const {
        std::vector<int> percents;
        for (const Step& step : steps) {
            percents.push_back(step.percent);
        }
        return percents;
    }
    std::vector<Step> steps;
};

// A device link connected over a real pseudo-terminal to the simulated module, at the rate of the baud
// list's index (4: 115200), the module paced at it when asked.
struct SimSerialLink {
    explicit SimSerialLink(int baudIndex = 4, bool pace = false) {
        module.SetParam(PARAM_BAUDRATE, static_cast<uint32_t>(baudIndex + 1));
        SimSerialOptions options;
        options.pace = pace;
        if (endpoint.Start(options) == 0 && link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(),
                                                                baudIndex, 0, module.DeviceId()) == OPEN_OK) {
            link.SetProgressWindow(&progress);
            connected = true;
        }
    }
    ~SimSerialLink() { link.CloseConnection(); }

    SimModule module;
    SimSerialEndpoint endpoint{module};
    CCommunication link;
    ProgressRecorder progress;
    bool connected = false;
};

// A device link connected to the simulated module through the module's simulated drive.
struct SimUsbLink {
    SimUsbLink() {
        drives.AddModuleDrive("sdo", module);
        link.m_pDriveSource = &drives;
        connected = link.OpenConnection(COMM_MODE_USB, "", 0, 0, module.DeviceId()) == OPEN_OK;
    }
    ~SimUsbLink() { link.CloseConnection(); }

    // The drive the link talks to, through which a test bends the module's answers.
    SimScsiBackend* Drive() { return dynamic_cast<SimScsiBackend*>(link.m_hUsbDevice.get()); }

    SimModule module;
    SimDriveSource drives;
    CCommunication link;
    bool connected = false;
};
