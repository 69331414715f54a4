// whorlix-cli: every function of the fingerprint module from the command line.
#include "cli/CliMain.h"

int main(int argc, char** argv) {
    return RunCli(argc, argv);
}
