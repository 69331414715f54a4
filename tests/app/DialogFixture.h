#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <memory>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "support/TestSupport.h"

// A main window shown on the offscreen platform, with message boxes captured.
class DialogFixture : public testing::Test {
protected:
    void SetUp() override {
        m_dlg = std::make_unique<CRidgeonDlg>();
        m_dlg->show();
        CRidgeonDlg::PumpMessages();
    }
    void TearDown() override {
        if (m_dlg->IsControlEnabled(IDC_DISCONNECT)) {
            Click(IDC_DISCONNECT);
        }
        m_dlg.reset();
    }

    void Click(int id) { static_cast<QAbstractButton*>(m_dlg->Control(id))->click(); }
    // The window starts in Chinese; what the program adds around the dialog (menus, About box, packet
    // monitor, database dialogs, reasons of failed opens) follows the switch to English.
    void ChooseEnglish() { Click(IDC_ENGLISH); }
    QComboBox* List(int id) { return static_cast<QComboBox*>(m_dlg->Control(id)); }
    QString Text(int id) { return m_dlg->ControlText(id); }
    void SetText(int id, const QString& text) { m_dlg->SetControlText(id, text); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    MessageBoxCapture m_boxes;
    std::unique_ptr<CRidgeonDlg> m_dlg;
};
