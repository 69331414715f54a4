#pragma once
#include <QString>
#include <cstdint>

#include "app/dialog/ControlTable.h"

class CRidgeonDlg;

using DialogHandler = void (CRidgeonDlg::*)();

// A button and the handler its click runs.
struct ClickRoute {
    int id;
    DialogHandler handler;
};

// What makes the main window of one edition: its control table, its command set, which handler each
// button runs, its capacity list and its texts. Everything else the two editions share.
struct DialogProfile {
    const DialogSpec* dialog;
    const int* commandSet;  // in the order the buttons are switched
    int commandSetSize;
    // The buttons of this edition only; the window also routes the shared ones.
    const ClickRoute* routes;
    int routeCount;
    int fpCountListId;
    const int* fpCounts;  // the capacity list's entries
    int fpCountCount;
    int fpCountInitialIndex;  // the entry shown at start: the link's capacity from then on
    bool hasLanguages;        // Chinese at start, with the language switch
    // Head of the progress text for a transfer kind.
    QString (*progressHead)(intptr_t kind);
};

// The buttons both editions have, and the handlers their clicks run.
extern const ClickRoute kSharedRoutes[];
extern const int kSharedRouteCount;

// The current edition's window.
const DialogProfile& MainDialogProfile();

// The window the program shows; the current edition's unless a program's main chose another.
const DialogProfile& CurrentDialogProfile();
void SetDialogProfile(const DialogProfile* profile);
