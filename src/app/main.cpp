#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/QtMessageBox.h"
#include "app/Ridgeon.h"
#include "platform/Edition.h"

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

int main(int argc, char** argv) {
    g_edition = Edition::Whorlix;
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "Whorlix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Whorlix"));
    BindMessageBoxesToQt();
    return theApp.Run();
}
