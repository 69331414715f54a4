/*
 * Entry point for the earlier edition: it selects that edition first, then hands its name,
 * version, identifier and about text to the shared program runner.
 */
#include <QApplication>

#include "app/ProgramMain.h"
#include "legacy/LegacyEdition.h"

int main(int argc, char** argv) {
    // Done before RunProgram is entered, so the edition value and the dialog profile are already
    // set when it runs.
    StartLegacyEdition();
    const ProgramIdentity program = {"Loopwell", "1.5", "org.whorlix.Loopwell",
                                     "The earlier, smaller edition of Whorlix, the desktop host tool for the "
                                     "fingerprint module: the same\n"
                                     "link to the module with the earlier window (English only), plus a "
                                     "64-byte note kept per enrolled ID\n"
                                     "and the command that puts the module into its IAP mode.\n"};
    return RunProgram(program, argc, argv);
}
