/*
 * Reads argv by plain string comparison: each reader scans every argument on its own and passes
 * over what it does not know, Qt's options included. Order matters in two places: the first of
 * --help, -h or --version decides, and a station option takes the argument after it as its value.
 */
#include "app/ProgramCommandLine.h"

#include <cstring>

#include "app/Ridgeon.h"

ProgramRequest ReadProgramRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        // Example: "prog --version -h" gives PrintVersion, since --version comes first.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return ProgramRequest::PrintHelp;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            return ProgramRequest::PrintVersion;
        }
    }
    return ProgramRequest::OpenWindow;
}

bool ReadVerboseRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--verbose") == 0) {
            return true;
        }
    }
    return false;
}

StationRequest ReadStationRequest(int argc, char** argv) {
    StationRequest request;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const std::string option = argv[i];
        std::string* value = nullptr;
        if (option == "--station") {
            request.open = true;
            value = &request.plan;
        } else if (option == "--port") {
            // Each --port appends an entry, so "--port A --port B" gives {A, B}; a repeated
            // --station or --records replaces the earlier value.
            request.ports.emplace_back();
            value = &request.ports.back();
        } else if (option == "--records") {
            value = &request.records;
        } else {
            continue;
        }
        // The next argument becomes the value even when it starts with a dash, and the loop then
        // skips it. An option that is last in argv stops the scan with error set: "--station"
        // alone gives open true, an empty plan and "--station needs a value".
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            request.error = option + " needs a value";
            return request;
        }
        *value = argv[++i];
    }
    return request;
}

std::string ProgramHelpText(const ProgramIdentity& program) {
    // Copied into a std::string so it can be joined with + below.
    const std::string lock = kInstanceLockName;
    std::string text = "Usage: " + std::string(program.name) +
                       " [-h | --help] [--version] [--verbose]\n"
                       "       [--station PLAN [--port PORT]... [--records WHERE]] [Qt options]\n\n";
    text += program.summary;
    text += "\nOptions:\n";
    text += "  -h, --help  print this text and exit\n";
    text += "  --version   print the version and exit\n";
    text += "  --verbose   write the driver's diagnostic lines to stderr: failed serial operations, failed\n";
    text +=
        "              SCSI requests with their status and sense data, and why USB discovery passed over\n";
    text += "              each drive (WHORLIX_DEBUG=1 in the environment does the same)\n";
    text += "  --station PLAN   open the production station's window alone, with the plan file loaded\n";
    text +=
        "  --port PORT      a port of the station (repeat for each); also: comma-separated in its window\n";
    text +=
        "  --records WHERE  the station's records: a SQLite file or postgresql://...; the default file in\n";
    text += "                   the user's data folder when not given\n";
    text += "Qt's own options work as well, such as -platform NAME and -style NAME.\n\n";
    text +=
        "Only one of Whorlix and Loopwell runs at a time for each user: the one that runs holds a lock on\n";
    text += "  $XDG_RUNTIME_DIR/" + lock + ".lock\n";
    text += "or, without XDG_RUNTIME_DIR, on\n";
    text += "  /tmp/" + lock + "-UID.lock (UID: the user's numeric ID).\n\n";
    text += "Exit status: 1 when the window closes or another copy runs, 2 without a display, 0 after\n";
    text += "--help and --version.\n";
    return text;
}

std::string ProgramVersionText(const ProgramIdentity& program) {
    // Example: name "App" and version "1.0" give "App 1.0" followed by a newline.
    return std::string(program.name) + " " + program.version + "\n";
}
