/*
 * Receives events from every station run's thread and shows them in one of three modes. In JSON
 * mode it writes the JSON artifacts for each event. In Lines mode it writes one prefixed line for
 * each event that has text. In Terminal mode it keeps the latest line per port and rewrites the
 * whole block in place with ANSI cursor moves. One mutex serialises all output, so lines from
 * concurrent runs never mix.
 */
#include "cli/StationConsole.h"

#include <algorithm>
#include <cstdio>

#include "cli/Output.h"
#include "cli/TerminalText.h"
#include "station/RunEventJson.h"
#include "station/StepRun.h"

namespace {

std::string RunHead(const RunEvent& event) {
    std::string head = event.port;
    if (event.run != nullptr && !event.run->moduleSerial.empty()) {
        head += " " + event.run->moduleSerial;
    }
    return head;
}

std::string StepEndText(const RunEvent& event) {
    // stepIndex counts from 0 and is shown from 1: index 2 of 5 reads "step 3/5".
    std::string text = "step " + std::to_string(event.stepIndex + 1) + "/" + std::to_string(event.stepCount) +
                       " " + event.step->name + ": " + StepOutcomeName(event.step->outcome);
    return event.step->message.empty() ? text : text + " (" + event.step->message + ")";
}

// ", capture captures/x.pcapng", or why the run's capture is not whole; empty without one.
std::string CaptureText(const RunRecord& run) {
    if (!run.captureFailure.empty()) {
        return ", capture NOT written whole: " + run.captureFailure;
    }
    return run.capture.empty() ? "" : ", capture " + run.capture;
}

std::string RunEndText(const RunEvent& event) {
    const RunRecord& run = *event.run;
    std::string text = std::string("run ") + RunOutcomeName(run.outcome);
    // Only the first step that failed or errored is named. A run with none shows just its outcome
    // and capture.
    for (const StepRecord& step : run.steps) {
        if (step.outcome == StepOutcome::Fail || step.outcome == StepOutcome::Error) {
            return text + " at " + step.name + ": " + step.message + CaptureText(run);
        }
    }
    return text + CaptureText(run);
}

// What the event says in one line; empty for an event that says nothing there.
std::string EventText(const RunEvent& event, bool terminal) {
    switch (event.kind) {
        case RunEventKind::Waiting:
            return event.text;
        case RunEventKind::RunStart:
            return "run started";
        case RunEventKind::Prompt:
            // Prompts and step starts are transient and only make sense on the live terminal
            // block, while "record kept" is left out there, to keep the block short, and appears
            // only as a line.
            return terminal ? event.text : "";
        case RunEventKind::StepStart:
            return terminal ? "step " + std::to_string(event.stepIndex + 1) + "/" +
                                  std::to_string(event.stepCount) + " " + event.stepName + " ..."
                            : "";
        case RunEventKind::StepEnd:
            return StepEndText(event);
        case RunEventKind::RunEnd:
            return RunEndText(event);
        case RunEventKind::RecordKept:
            return terminal ? "" : "record kept in " + event.text;
        case RunEventKind::RecordWaiting:
            return "record waiting in the local spool (" + event.text + ")";
        case RunEventKind::RecordFailed:
            return "record NOT kept: " + event.text;
    }
    return {};
}

}  // namespace

void StationConsole::OnEvent(const RunEvent& event) {
    // The lock covers m_sequence, m_ports, m_lines and m_drawn, which every run's thread would
    // otherwise change at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_mode == Mode::Json) {
        for (const auto& artifact : RunEventArtifacts(event, m_sequence, WallClockMs())) {
            // Each artifact is dumped compact on one line with non-ASCII kept. Invalid UTF-8 in
            // the event's text is replaced rather than raising an exception from dump.
            WriteLine(artifact.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        return;
    }
    Show(event);
}

void StationConsole::Show(const RunEvent& event) {
    const bool terminal = m_mode == Mode::Terminal;
    const std::string text = EventText(event, terminal);
    if (text.empty()) {
        return;
    }
    if (!terminal) {
        WriteLine(TerminalText(RunHead(event) + ": " + text));
        return;
    }
    // A port gets its row the first time it speaks. Rows keep that order, so each module stays on
    // the same line of the block.
    if (std::find(m_ports.begin(), m_ports.end(), event.port) == m_ports.end()) {
        m_ports.push_back(event.port);
    }
    m_lines[event.port] = TerminalText(RunHead(event) + ": " + text);
    Redraw();
}

void StationConsole::Redraw() {
    std::string screen;
    if (m_drawn > 0) {
        // The cursor moves up as many lines as the last redraw wrote, back to the block's first
        // row. Each row is then rewritten after a carriage return and a clear to end of line.
        screen += "\033[" + std::to_string(m_drawn) + "A";
    }
    for (const std::string& port : m_ports) {
        screen += "\r\033[K" + m_lines[port] + "\n";
    }
    // The trailing newline is dropped because WriteOutputLine adds one. screen is never empty
    // here, since Show adds the event's port before calling Redraw.
    screen.pop_back();
    WriteOutputLine(screen);
    m_drawn = static_cast<int>(m_ports.size());
}

void StationConsole::WriteLine(const std::string& line) {
    WriteOutputLine(line);
}
