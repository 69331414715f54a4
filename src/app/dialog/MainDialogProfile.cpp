/*
 * Defines the buttons both editions route, this edition's own extra routes, its progress headings
 * and its DialogProfile, together with a pointer to the profile in use. CurrentDialogProfile
 * returns whatever that pointer holds. SetDialogProfile replaces it, and a null argument restores
 * this edition's profile.
 */
#include <iterator>

#include "app/dialog/DialogProfile.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "operations/Capacity.h"

// Each button id is paired with the CRidgeonDlg member function its click runs.
const ClickRoute kSharedRoutes[] = {
    {IDC_CONNECT, &CRidgeonDlg::OnConnect},
    {IDC_DISCONNECT, &CRidgeonDlg::OnDisconnect},
    {IDC_STOP, &CRidgeonDlg::OnStop},
    {IDC_SET_PARAM, &CRidgeonDlg::OnSetParam},
    {IDC_GET_PARAM, &CRidgeonDlg::OnGetParam},
    {IDC_ENROLL, &CRidgeonDlg::OnEnroll},
    {IDC_VERIFY, &CRidgeonDlg::OnVerify},
    {IDC_IDENTIFY, &CRidgeonDlg::OnIdentify},
    {IDC_IDENTIFY_TEMPLATE, &CRidgeonDlg::OnIdentifyTemplate},
    {IDC_IDENTIFY_IMAGE, &CRidgeonDlg::OnIdentifyImage},
    {IDC_IS_PRESS_FINGER, &CRidgeonDlg::OnIsPressFinger},
    {IDC_VERIFY_WITH_DOWN_TEMPLATE, &CRidgeonDlg::OnVerifyWithDownTemplate},
    {IDC_GET_USER_COUNT, &CRidgeonDlg::OnGetUserCount},
    {IDC_DELETE_ID, &CRidgeonDlg::OnDeleteId},
    {IDC_DELETE_ALL, &CRidgeonDlg::OnDeleteAll},
    {IDC_GET_EMPTY_ID, &CRidgeonDlg::OnGetEmptyId},
    {IDC_GET_STATUS, &CRidgeonDlg::OnGetStatus},
    {IDC_GET_BROKEN_ID, &CRidgeonDlg::OnGetBrokenId},
    {IDC_SET_MODULE_SN, &CRidgeonDlg::OnSetModuleSN},
    {IDC_GET_MODULE_SN, &CRidgeonDlg::OnGetModuleSN},
    {IDC_GET_DEVICE_INFO, &CRidgeonDlg::OnGetDeviceInfo},
    {IDC_UP_TEMPLATE, &CRidgeonDlg::OnUpTemplate},
    {IDC_DOWN_TEMPLATE, &CRidgeonDlg::OnDownTemplate},
    {IDC_DOWN_MULTI_TEMPLATE, &CRidgeonDlg::OnDownMultiTemplate},
    {IDC_OPEN_TEMPLATE, &CRidgeonDlg::OnOpenTemplate},
    {IDC_SAVE_TEMPLATE, &CRidgeonDlg::OnSaveTemplate},
    {IDC_UP_IMAGE, &CRidgeonDlg::OnUpImage},
    {IDC_OPEN_IMAGE, &CRidgeonDlg::OnOpenImage},
    {IDC_SAVE_IMAGE, &CRidgeonDlg::OnSaveImage},
};
// The count is taken from the array itself, so it stays right when entries are added.
const int kSharedRouteCount = static_cast<int>(std::size(kSharedRoutes));

namespace {

const ClickRoute kRoutes[] = {
    {IDC_ENROLL_FROM_IMAGE, &CRidgeonDlg::OnEnrollFromImage},
    {IDC_GET_ENROLLED_ID_LIST, &CRidgeonDlg::OnGetEnrolledIdList},
    {IDC_ENTER_STANDBY, &CRidgeonDlg::OnEnterStandby},
    {IDC_ADJUST_SENSOR, &CRidgeonDlg::OnAdjustSensor},
    {IDC_UPGRADE, &CRidgeonDlg::OnUpgrade},
};

// Kinds 0 to 2 get their own heading, and any other value gets the generic one; each heading ends
// in CR LF so that the progress follows on the next line.
QString ProgressHead(intptr_t kind) {
    switch (kind) {
        case 0:
            return QStringLiteral("Downloading image...\r\n");
        case 1:
            return QStringLiteral("Uploading image...\r\n");
        case 2:
            return QStringLiteral("Downloading firmware...\r\n");
        default:
            return QStringLiteral("Downloading ...\r\n");
    }
}

// The initializer is positional, so its order has to follow DialogProfile's fields from the
// control table down to progressHead; the true here is hasLanguages.
const DialogProfile kProfile = {
    &kMainDialog,
    kMainCommandSet,
    kMainCommandSetSize,
    kRoutes,
    static_cast<int>(std::size(kRoutes)),
    IDC_FP_COUNT,
    CURRENT_CAPACITY_LIST.values,
    CURRENT_CAPACITY_LIST.count,
    CURRENT_CAPACITY_LIST.initialIndex,
    true,
    ProgressHead,
};

// It starts at this edition's profile, so CurrentDialogProfile works before any call to
// SetDialogProfile.
const DialogProfile* g_profile = &kProfile;

}  // namespace

const DialogProfile& MainDialogProfile() {
    return kProfile;
}

const DialogProfile& CurrentDialogProfile() {
    return *g_profile;
}

void SetDialogProfile(const DialogProfile* profile) {
    g_profile = profile != nullptr ? profile : &kProfile;
}
