#include "app/ProgramMain.h"
#include "platform/Edition.h"

int main(int argc, char** argv) {
    g_edition = Edition::Whorlix;
    return RunProgram("Whorlix", argc, argv);
}
