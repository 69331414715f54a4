/*
 * Runs the main dialog once under the single-instance lock. A lock held by another process ends
 * the run at once with a message, a lock that cannot be taken only warns on stderr, and the lock
 * is released after the dialog closes.
 */
#include "app/Ridgeon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/dialog/RidgeonDlg.h"
#include "platform/MessageBox.h"

CRidgeonApp theApp;

int CRidgeonApp::Run() {
    const LockResult lock = m_hMutex.Acquire(kInstanceLockName);
    if (lock.state == LockState::HeldByOther) {
        ShowMessageBox("Program already is running.", "", MB_OK);
        return 1;
    }
    if (lock.state == LockState::Unavailable) {
        // Nothing shows that another copy runs: better to run unguarded than not at all.
        std::fprintf(stderr, "%s: cannot lock %s (%s); starting without the single-instance check\n",
                     program_invocation_short_name, lock.path.c_str(), std::strerror(lock.error));
    }
    {
        // The dialog is destroyed at the end of this block, before Release.
        auto dialog = std::make_unique<CRidgeonDlg>();
        dialog->exec();
    }
    m_hMutex.Release();
    return 1;
}
