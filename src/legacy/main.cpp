#include <QApplication>

#include "app/ProgramMain.h"
#include "legacy/LegacyEdition.h"

int main(int argc, char** argv) {
    StartLegacyEdition();
    return RunProgram("Loopwell", argc, argv);
}
