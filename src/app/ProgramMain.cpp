#include "app/ProgramMain.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/ProgramIcon.h"
#include "app/QtMessageBox.h"
#include "app/Ridgeon.h"
#include "app/station/StationWindow.h"
#include "platform/Trace.h"

namespace {

// A window needs a display: say so plainly instead of letting the toolkit abort.
bool HasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int RunStationWindow(const StationRequest& request) {
    StationWindow window;
    QStringList ports;
    for (const std::string& port : request.ports) {
        ports << QString::fromStdString(port);
    }
    window.SetPorts(ports);
    window.SetRecords(QString::fromStdString(request.records));
    window.show();
    // A plan with mistakes is shown and not taken: the window stays, without a plan to start.
    window.LoadPlan(QString::fromStdString(request.plan));
    return QApplication::exec();
}

int RunProgram(const ProgramIdentity& program, int argc, char** argv) {
    switch (ReadProgramRequest(argc, argv)) {
        case ProgramRequest::PrintHelp:
            std::fputs(ProgramHelpText(program).c_str(), stdout);
            return 0;
        case ProgramRequest::PrintVersion:
            std::fputs(ProgramVersionText(program).c_str(), stdout);
            return 0;
        case ProgramRequest::OpenWindow:
            break;
    }
    if (ReadVerboseRequest(argc, argv)) {
        SetTraceToStderr(true);
    }
    const StationRequest station = ReadStationRequest(argc, argv);
    if (!station.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.name, station.error.c_str());
        return 2;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n",
                     program.name);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(program.name));
    QApplication::setApplicationVersion(QString::fromUtf8(program.version));
    // Lets the desktop match the window to its entry and icon (the Wayland app ID).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(program.desktopId));
    QApplication::setWindowIcon(ProgramIcon());
    BindMessageBoxesToQt();
    if (station.open) {
        return RunStationWindow(station);
    }
    return theApp.Run();
}
