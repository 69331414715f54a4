#include "app/ProgramCommandLine.h"

#include <cstring>

#include "app/Ridgeon.h"

ProgramRequest ReadProgramRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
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

std::string ProgramHelpText(const ProgramIdentity& program) {
    const std::string lock = kInstanceLockName;
    std::string text =
        "Usage: " + std::string(program.name) + " [-h | --help] [--version] [--verbose] [Qt options]\n\n";
    text += program.summary;
    text += "\nOptions:\n";
    text += "  -h, --help  print this text and exit\n";
    text += "  --version   print the version and exit\n";
    text += "  --verbose   write the driver's diagnostic lines to stderr: failed serial operations, failed\n";
    text +=
        "              SCSI requests with their status and sense data, and why USB discovery passed over\n";
    text += "              each drive (WHORLIX_DEBUG=1 in the environment does the same)\n";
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
    return std::string(program.name) + " " + program.version + "\n";
}
