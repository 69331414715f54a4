#pragma once
#include "app/dialog/ControlTable.h"

// Control ids that only the earlier edition's window has, or that name other controls there.
enum LegacyControlId {
    IDC_LEGACY_SET_ID_NOTE = 1183,
    IDC_LEGACY_GET_ID_NOTE = 1184,
    IDC_LEGACY_ENTER_IAP_MODE = 1143,
    IDC_LEGACY_FP_COUNT = 1190,
};

// The earlier edition's window.
extern const DialogSpec kLegacyDialog;

// Its command set, in the order the buttons are switched.
extern const int kLegacyCommandSet[];
extern const int kLegacyCommandSetSize;
