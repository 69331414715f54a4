#pragma once
#include "platform/InstanceLock.h"

class QDialog;

// The name of the lock that lets only one of the two programs run at a time.
inline constexpr const char* kInstanceLockName = "Whorlix Program(1)";

// The application: makes sure only one copy runs, shows the main window until it closes.
class CRidgeonApp {
public:
    // Runs the program with a QApplication in place; the process exit code (always 1, as the tool has
    // always ended).
    int Run();

    InstanceLock m_hMutex;
};

extern CRidgeonApp theApp;
