#pragma once
#include "app/dialog/DialogProfile.h"

// The earlier edition's window.
const DialogProfile& LegacyDialogProfile();

// Makes this process the earlier edition: its edition value, its capacity from the start, its window.
void StartLegacyEdition();
