/*
 * Program entry: sets the Whorlix edition before anything else runs, then hands the program's
 * name, version, identifier and help text to RunProgram.
 */
#include "app/ProgramMain.h"
#include "platform/Edition.h"

#ifndef WHORLIX_VERSION
// Builds that do not define the version show "unknown".
#define WHORLIX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    g_edition = Edition::Whorlix;
    const ProgramIdentity program = {
        "Whorlix", WHORLIX_VERSION, "org.whorlix.Whorlix",
        "The desktop host tool for the fingerprint module: connect to the module over a serial line or its\n"
        "USB drive and run every function of it from one window. The port list's Simulator entry starts a\n"
        "simulated module.\n"};
    return RunProgram(program, argc, argv);
}
