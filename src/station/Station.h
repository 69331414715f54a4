#pragma once
#include <string>
#include <vector>

#include "station/Plan.h"
#include "station/PlanRun.h"
#include "station/RunEvents.h"

class RecordStore;
class ScsiDriveSource;

// A station: the plan run on every module given at once, each on its own link and thread in this process.
struct StationPort {
    std::string name;  // a serial device, or a USB drive's name ("sdb")
    bool usb = false;
};

struct StationOptions {
    const Plan* plan = nullptr;
    std::vector<StationPort> ports;
    // After a run, wait for the module to go and the next one to come, and run again, until stopped.
    bool loop = false;
    RunSetup setup;  // station, operator and batch; the port is each run's own
    RecordStore* records = nullptr;
    RunEvents* events = nullptr;
    // A stop event's descriptor (platform/StopEvent.h): once raised, every run ends at once, its module's
    // sensor switched off and its record kept. -1 for none.
    int stopFd = -1;
    // Where USB drives are opened; the system's when null.
    ScsiDriveSource* drives = nullptr;
    // How often a port without a module is tried again.
    uint32_t retryMs = 500;
};

struct StationSummary {
    int ran = 0;
    int passed = 0;
    int failed = 0;  // failed, errored or aborted
    // Every run's record, without loop. A looping station runs for a whole shift: its records go to the
    // record store and the events only, and are not piled up here.
    std::vector<RunRecord> runs;
};

// The first port of the list that is the same serial device or drive as an earlier one, a symbolic link to a
// device counting as the device: "/dev/ttyUSB0 is given twice", or "/dev/serial/by-id/x is /dev/ttyUSB0
// again". Empty when every port is a module of its own.
std::string RepeatedPortText(const std::vector<StationPort>& ports);

// Runs until every port's run has ended (or, with loop, until the stop is raised); returns every run.
// Without loop, a port where no module answers has no run.
StationSummary RunStation(const StationOptions& options);
