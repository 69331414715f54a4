/*
 * Turns a capture that has been read into the steps a replay plays, and into notes on what it
 * cannot play. BuildReplayScript walks the records of one interface in order. Each host packet
 * opens a step, each module packet joins the step opened last, and the first hang-up event ends
 * the walk. LoadReplayScript reads the file and checks the interface before building, writing the
 * script only on success.
 */
#include "sim/SimReplayScript.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

SimReplayScript BuildReplayScript(const CaptureFile& file, uint32_t interfaceId) {
    SimReplayScript script;
    script.truncated = file.truncated;
    script.badBlocks = file.badBlocks;
    if (interfaceId < file.interfaces.size()) {
        script.lineRate = file.interfaces[interfaceId].speed;
    }
    uint64_t commandTimeUs = 0;
    // Steps up to and with the one that holds the module's last packet so far.
    size_t answeredSteps = 0;
    for (size_t i = 0; i < file.records.size(); ++i) {
        const CaptureRecord& record = file.records[i];
        if (record.interfaceId != interfaceId) {
            continue;
        }
        // Any record of the interface with the flag marks the script, events and raw transfers
        // too, since this comes before their checks.
        if ((record.flags & CAPTURE_FLAG_PAYLOAD_LEFT_OUT) != 0) {
            script.payloadsLeftOut = true;
        }
        if (record.kind == CaptureRecordKind::Event) {
            if (record.event != CAPTURE_EVENT_HANG_UP) {
                continue;
            }
            // Host commands after the last answered step met a hung-up line and are dropped: with
            // step A answered and B and C not, only A is kept, marked to hang up.
            script.steps.resize(answeredSteps);
            if (answeredSteps == 0) {
                script.hangUpAtStart = true;
            } else {
                script.steps.back().hangUpAfter = true;
            }
            // Only the first hang-up counts; records after it are not read.
            break;
        }
        if (record.kind == CaptureRecordKind::RawTransfer) {
            ++script.rawTransfersLeftOut;
            continue;
        }
        if (!record.inbound) {
            SimReplayStep step;
            // i runs over every record of the file, not only this interface's, so the number
            // follows the capture's own packet numbering.
            step.number = i + 1;
            step.command = record.bytes;
            step.payloadLeftOut = (record.flags & CAPTURE_FLAG_PAYLOAD_LEFT_OUT) != 0;
            script.steps.push_back(std::move(step));
            commandTimeUs = record.timeUs;
            continue;
        }
        if (script.steps.empty()) {
            ++script.answersBeforeFirstCommand;
            continue;
        }
        // Clocks can step back; a time before the command's counts as none.
        const uint64_t afterUs = record.timeUs > commandTimeUs ? record.timeUs - commandTimeUs : 0;
        // A command at 1,000,000 us and an answer at 1,250,400 us give 250 ms; the limit holds a
        // long silence to SIM_REPLAY_MAX_DELAY_MS.
        const uint32_t afterMs =
            static_cast<uint32_t>(std::min<uint64_t>(afterUs / 1000, SIM_REPLAY_MAX_DELAY_MS));
        script.steps.back().answers.push_back({record.bytes, afterMs});
        // With no hang-up, trailing commands that no module packet followed stay in the script
        // with empty answers.
        answeredSteps = script.steps.size();
    }
    return script;
}

std::string LoadReplayScript(const std::string& path, uint32_t interfaceId, SimReplayScript& script) {
    CaptureFile file;
    int error = 0;
    switch (ReadCaptureFile(path, file, &error)) {
        case CaptureReadStatus::Ok:
            break;
        case CaptureReadStatus::OpenFailed:
            return path + ": " + (error == EINVAL ? std::string("not a regular file") : std::strerror(error));
        case CaptureReadStatus::TooLarge:
            return path + ": larger than the " + std::to_string(CAPTURE_FILE_MAX_SIZE >> 20) +
                   " MiB a capture may have";
        case CaptureReadStatus::NotPcapng:
            return path + ": not a pcapng capture";
    }
    // These checks make a bad interface ID an error here, whereas BuildReplayScript called
    // directly returns an empty script for it.
    if (interfaceId >= file.interfaces.size()) {
        return path + ": the capture has no interface " + std::to_string(interfaceId) + " (it has " +
               std::to_string(file.interfaces.size()) + ")";
    }
    const bool any =
        std::any_of(file.records.begin(), file.records.end(),
                    [interfaceId](const CaptureRecord& r) { return r.interfaceId == interfaceId; });
    if (!any) {
        return path + ": the capture holds no packets of interface " + std::to_string(interfaceId);
    }
    script = BuildReplayScript(file, interfaceId);
    return {};
}

// One line per condition, in a fixed order; the list is empty when the capture plays as it was.
std::vector<std::string> ReplayScriptNotes(const SimReplayScript& script) {
    std::vector<std::string> notes;
    if (script.truncated) {
        notes.push_back("the capture ends inside a block: it is replayed up to its last whole block");
    }
    if (script.badBlocks > 0) {
        notes.push_back(std::to_string(script.badBlocks) + " damaged blocks of the capture are passed over");
    }
    if (script.payloadsLeftOut) {
        notes.push_back(
            "the capture's template and image payloads were left out: they are replayed as zeros");
    }
    if (script.rawTransfersLeftOut > 0) {
        notes.push_back(std::to_string(script.rawTransfersLeftOut) +
                        " raw USB transfers are left out: a serial line carries none");
    }
    if (script.answersBeforeFirstCommand > 0) {
        notes.push_back(std::to_string(script.answersBeforeFirstCommand) +
                        " packets the module sent before the host's first one are left out");
    }
    if (script.hangUpAtStart) {
        notes.push_back("the line was hung up before the module answered anything: it is hung up at once");
    }
    return notes;
}
