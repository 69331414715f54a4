/*
 * Builds the earlier edition's dialog profile and installs it. The profile bundles the earlier
 * window, its command set, the three extra button routes, the fingerprint-count control, the
 * earlier capacity list and a progress-heading function. StartLegacyEdition sets the edition value
 * before handing the profile over, and LegacyDialogProfile returns the same object.
 */
#include "legacy/LegacyEdition.h"

#include <iterator>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "legacy/LegacyDialogControls.h"
#include "operations/Capacity.h"
#include "platform/Edition.h"

namespace {

// The buttons only this window has.
const ClickRoute kRoutes[] = {
    {IDC_LEGACY_ENTER_IAP_MODE, &CRidgeonDlg::OnEnterIapMode},
    {IDC_LEGACY_SET_ID_NOTE, &CRidgeonDlg::OnSetIdNote},
    {IDC_LEGACY_GET_ID_NOTE, &CRidgeonDlg::OnGetIdNote},
};

// Only kind 0 gives the download heading; any other kind, for example 1 or -1, gives the upload
// heading.
QString ProgressHead(intptr_t kind) {
    return kind == 0 ? QStringLiteral("Downloading image...\r\n") : QStringLiteral("Uploading image...\r\n");
}

const DialogProfile kProfile = {
    &kLegacyDialog,
    kLegacyCommandSet,
    kLegacyCommandSetSize,
    kRoutes,
    static_cast<int>(std::size(kRoutes)),
    IDC_LEGACY_FP_COUNT,
    EARLIER_CAPACITY_LIST.values,
    EARLIER_CAPACITY_LIST.count,
    EARLIER_CAPACITY_LIST.initialIndex,
    false,
    ProgressHead,
};

}  // namespace

const DialogProfile& LegacyDialogProfile() {
    return kProfile;
}

void StartLegacyEdition() {
    g_edition = Edition::Loopwell;
    SetDialogProfile(&kProfile);
}
