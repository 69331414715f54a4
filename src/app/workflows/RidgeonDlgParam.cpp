// The parameter editor.
#include <QComboBox>
#include <optional>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/dialog/UserInput.h"
#include "operations/Params.h"
#include "operations/Texts.h"
#include "platform/MessageBox.h"

namespace {

void ShowBox(const std::string& text) {
    ShowMessageBox(text, "", MB_OK);
}

// The selected parameter, or null after telling the user to choose one.
const ModuleParam* SelectedParam(const QComboBox* list) {
    // Any index for which ModuleParamOfType yields no parameter shows a box and returns null.
    const ModuleParam* param = ModuleParamOfType(list->currentIndex());
    if (param == nullptr) {
        ShowBox("Please select parameter type!");
    }
    return param;
}

// The value to send for the parameter, or nothing after the user was told why it is refused.
std::optional<int> ValueToSet(const CRidgeonDlg& dlg, const ModuleParam& param) {
    int value = 0;
    // The baud list is 1-based: index 0 sends 1, and no selection (-1) sends 0, which
    // ParamValueRefusal then judges.
    if (param.type == PARAM_BAUDRATE) {
        value = dlg.m_cmbParamValue->currentIndex() + 1;
    } else if (!IsUIntString(dlg.m_strParamValue)) {
        ShowBox(texts::PARAM_VALUE_WRONG);
        return std::nullopt;
    } else {
        // Reached only for text that IsUIntString accepted.
        value = ToSaturatedInt(dlg.m_strParamValue);
    }
    // Range rules live in ParamValueRefusal; any refusal text is shown, and nothing is sent.
    if (const std::optional<std::string> refusal = ParamValueRefusal(param, value)) {
        ShowBox(*refusal);
        return std::nullopt;
    }
    return value;
}

}  // namespace

void CRidgeonDlg::OnParamTypeChange() {
    // The baud rate uses the list control, and every other parameter uses the text field; the two
    // are never shown together.
    const bool baudRate = m_cmbParamType->currentIndex() == PARAM_BAUDRATE;
    ShowControl(IDC_PARAM_VALUE_LIST, baudRate);
    ShowControl(IDC_PARAM_VALUE, !baudRate);
}

void CRidgeonDlg::OnSetParam() {
    UpdateData(true);
    const ModuleParam* param = SelectedParam(m_cmbParamType);
    if (param == nullptr) {
        return;
    }
    const std::optional<int> value = ValueToSet(*this, *param);
    if (!value) {
        return;
    }
    // A new baud rate is followed at the port of the connection list, with no test.
    const ParamSetOutcome outcome = WriteParam(m_link, *param, static_cast<uint32_t>(*value),
                                               m_cmbComPort->currentText().toStdString(), false);
    if (outcome.Ok()) {
        // On success the field is rewritten from the value that was sent, so a typed "007" shows
        // as 7.
        m_strParamValue = QString::number(*value);
    }
    m_strResult = QString::fromStdString(outcome.text);
    UpdateData(false);
}

// There is no UpdateData(true): nothing typed is read here.
void CRidgeonDlg::OnGetParam() {
    const ModuleParam* param = SelectedParam(m_cmbParamType);
    if (param == nullptr) {
        return;
    }
    const ParamOutcome outcome = ReadParam(m_link, *param);
    if (outcome.Ok()) {
        if (param->type == PARAM_BAUDRATE) {
            // A known value selects index value-1 (value 3 selects index 2), the inverse of
            // ValueToSet. An unknown value clears the selection.
            const bool known = BaudOfParamValue(outcome.value) != 0;
            m_cmbParamValue->setCurrentIndex(known ? static_cast<int>(outcome.value) - 1 : -1);
        } else {
            m_strParamValue = QString::number(static_cast<int>(outcome.value));
        }
    }
    m_strResult = QString::fromStdString(outcome.text);
    UpdateData(false);
}
