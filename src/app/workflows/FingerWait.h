#pragma once
#include <QString>

#include "operations/FingerWait.h"

class CRidgeonDlg;

// Waits for a finger as the window does, pumping its events between polls so that Stop gets through. On
// Stop the result text becomes cancelText, on a failed exchange failText.
FingerWait WaitForFinger(CRidgeonDlg& dlg, const QString& cancelText, const QString& failText);
