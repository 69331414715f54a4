#include "app/ProgramMain.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/QtMessageBox.h"
#include "app/Ridgeon.h"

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

int RunProgram(const char* name, int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n",
                     name);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(name));
    BindMessageBoxesToQt();
    return theApp.Run();
}
