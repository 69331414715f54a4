#include "legacy/LegacyEdition.h"

#include <iterator>

#include "app/MainDialogControls.h"
#include "app/RidgeonDlg.h"
#include "legacy/LegacyDialogControls.h"
#include "platform/Edition.h"

namespace {

const int kFpCounts[] = {1700, 2000, 3000};
constexpr int INITIAL_FP_COUNT_INDEX = 1;

// The same handlers as the current edition, but for the buttons this window has, and its own three.
const ClickRoute kRoutes[] = {
    {IDC_CONNECT, &CRidgeonDlg::OnConnect},
    {IDC_DISCONNECT, &CRidgeonDlg::OnDisconnect},
    {IDC_SAVE_IMAGE, &CRidgeonDlg::OnSaveImage},
    {IDC_OPEN_IMAGE, &CRidgeonDlg::OnOpenImage},
    {IDC_OPEN_TEMPLATE, &CRidgeonDlg::OnOpenTemplate},
    {IDC_SAVE_TEMPLATE, &CRidgeonDlg::OnSaveTemplate},
    {IDC_STOP, &CRidgeonDlg::OnStop},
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
    {IDC_GET_DEVICE_INFO, &CRidgeonDlg::OnGetDeviceInfo},
    {IDC_SET_MODULE_SN, &CRidgeonDlg::OnSetModuleSN},
    {IDC_GET_MODULE_SN, &CRidgeonDlg::OnGetModuleSN},
    {IDC_UP_TEMPLATE, &CRidgeonDlg::OnUpTemplate},
    {IDC_DOWN_TEMPLATE, &CRidgeonDlg::OnDownTemplate},
    {IDC_DOWN_MULTI_TEMPLATE, &CRidgeonDlg::OnDownMultiTemplate},
    {IDC_UP_IMAGE, &CRidgeonDlg::OnUpImage},
    {IDC_SET_PARAM, &CRidgeonDlg::OnSetParam},
    {IDC_GET_PARAM, &CRidgeonDlg::OnGetParam},
    {IDC_LEGACY_ENTER_IAP_MODE, &CRidgeonDlg::OnEnterIapMode},
    {IDC_LEGACY_SET_ID_NOTE, &CRidgeonDlg::OnSetIdNote},
    {IDC_LEGACY_GET_ID_NOTE, &CRidgeonDlg::OnGetIdNote},
};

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
    kFpCounts,
    static_cast<int>(std::size(kFpCounts)),
    INITIAL_FP_COUNT_INDEX,
    false,
    false,
    ProgressHead,
};

}  // namespace

const DialogProfile& LegacyDialogProfile() {
    return kProfile;
}

void StartLegacyEdition() {
    g_edition = Edition::Loopwell;
    g_nFpCount = kFpCounts[INITIAL_FP_COUNT_INDEX];
    SetDialogProfile(&kProfile);
}
