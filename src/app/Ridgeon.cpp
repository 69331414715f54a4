#include "app/Ridgeon.h"

#include <memory>

#include "app/RidgeonDlg.h"
#include "platform/MessageBox.h"

CRidgeonApp theApp;

int CRidgeonApp::Run() {
    if (!m_hMutex.Acquire(kInstanceLockName)) {
        ShowMessageBox("Program already is running.", "", MB_OK);
        return 1;
    }
    {
        auto dialog = std::make_unique<CRidgeonDlg>();
        dialog->exec();
    }
    m_hMutex.Release();
    return 1;
}
