#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// The window tests run on the offscreen platform unless told otherwise, with one application object for
// the whole program.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The single-instance lock of the tests must not meet a copy of the program running on this machine.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Whorlix"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
