// The parameter editor.
#include <QComboBox>
#include <iterator>
#include <optional>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/dialog/UserInput.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"

namespace {

// Accepted values of each parameter type and the message that refuses the others.
struct ParamRange {
    int low;
    int high;
    const char* message;  // formatted with low and high when it holds placeholders
};

const ParamRange kParamRanges[] = {
    {1, 255, "Please input correct device id(%1~%2)"},
    {1, 5, "Please input correct security level(%1~%2)"},
    {0, 1, "Please input correct duplication check(0, 1)"},
    {1, BAUD_RATE_COUNT, "Please input correct baudrate(%1~%2)"},
    {0, 1, "Please input correct auto learn(0, 1)"},
};
constexpr int kParamTypeCount = static_cast<int>(std::size(kParamRanges));

void ShowBox(const QString& text) {
    ShowMessageBox(text.toStdString(), "", MB_OK);
}

// The selected parameter type, or -1 after telling the user to choose one.
int SelectedParamType(const QComboBox* list) {
    const int type = list->currentIndex();
    if (type < 0 || type >= kParamTypeCount) {
        ShowBox(QStringLiteral("Please select parameter type!"));
        return -1;
    }
    return type;
}

// The value to send for the type, or nothing after the user was told why it is refused.
std::optional<int> ValueToSet(const CRidgeonDlg& dlg, int type) {
    int value = 0;
    if (type == PARAM_BAUDRATE) {
        value = dlg.m_cmbParamValue->currentIndex() + 1;
    } else if (!IsUIntString(dlg.m_strParamValue)) {
        ShowBox(QStringLiteral("Please input correct value!"));
        return std::nullopt;
    } else {
        value = ToSaturatedInt(dlg.m_strParamValue);
    }
    const ParamRange& range = kParamRanges[type];
    if (value < range.low || value > range.high) {
        QString message = QString::fromLatin1(range.message);
        if (message.contains(QStringLiteral("%1"))) {
            message = message.arg(range.low).arg(range.high);
        }
        ShowBox(message);
        return std::nullopt;
    }
    return value;
}

}  // namespace

void CRidgeonDlg::OnParamTypeChange() {
    const bool baudRate = m_cmbParamType->currentIndex() == PARAM_BAUDRATE;
    ShowControl(IDC_PARAM_VALUE_LIST, baudRate);
    ShowControl(IDC_PARAM_VALUE, !baudRate);
}

void CRidgeonDlg::OnSetParam() {
    UpdateData(true);
    const int type = SelectedParamType(m_cmbParamType);
    if (type < 0) {
        return;
    }
    const std::optional<int> value = ValueToSet(*this, type);
    if (!value) {
        return;
    }
    const int result = m_link.SetParam(static_cast<uint8_t>(type), static_cast<uint32_t>(*value));
    if (result != 0) {
        m_strResult = ResultText(result);
    } else {
        m_strParamValue = QString::number(*value);
        m_strResult = QStringLiteral("Result : Success");
        // The module now talks at the new rate: follow it, addressing destination 0 from now on. The
        // link's own mode decides, not the mode buttons, which the user may have changed since Connect.
        if (type == PARAM_BAUDRATE && !m_link.IsUsb()) {
            m_link.OpenConnection(COMM_MODE_SERIAL, m_cmbComPort->currentText().toStdString(), *value - 1, 0,
                                  0);
        }
    }
    UpdateData(false);
}

void CRidgeonDlg::OnGetParam() {
    const int type = SelectedParamType(m_cmbParamType);
    if (type < 0) {
        return;
    }
    uint32_t value = 0;
    const int result = m_link.GetParam(static_cast<uint8_t>(type), &value);
    if (result != 0) {
        m_strResult = ResultText(result);
    } else {
        if (type == PARAM_BAUDRATE) {
            const bool known = value >= 1 && value <= BAUD_RATE_COUNT;
            m_cmbParamValue->setCurrentIndex(known ? static_cast<int>(value) - 1 : -1);
        } else {
            m_strParamValue = QString::number(static_cast<int>(value));
        }
        m_strResult = QStringLiteral("Result : Success");
    }
    UpdateData(false);
}
