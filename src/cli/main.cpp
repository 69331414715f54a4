// whorlix-cli: every function of the fingerprint module from the command line.
#include "cli/CliMain.h"
#include "cli/Output.h"

int main(int argc, char** argv) {
    return CheckOutputWritten(RunCli(argc, argv));
}
