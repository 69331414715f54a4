#pragma once
#include <QDialog>
#include <QMap>

#include "app/dialog/ControlTable.h"
#include "app/dialog/DialogUnits.h"

class QButtonGroup;
class QMenuBar;

// A dialog window built from a control table: every control at its place, sized from dialog units of the
// dialog's font, reachable by its control id. The controls sit in a client area of the table's size; a menu
// bar above it makes the window taller by its own height and moves no control within the client area.
class ControlTableDialog : public QDialog {
public:
    explicit ControlTableDialog(const DialogSpec& entry, QWidget* parent = nullptr);

    const DialogSpec& Layout() const { return m_layout; }
    const DialogUnits& Units() const { return m_units; }
    // The widget that holds the controls, of the size the table gives the dialog.
    QWidget* ClientArea() const { return m_client; }
    // The menu bar above the client area; empty until the window fills it.
    QMenuBar* MenuBar() const { return m_menuBar; }

    // The control with this id; null when the window has none.
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    QList<int> ControlIds() const { return m_controls.keys(); }
    // The control built from the table's entry at this index, those without an id of their own included.
    QWidget* ControlAt(int index) const { return m_entries.value(index, nullptr); }

    // The window text of a control: a button's caption, a label's or group box's text, an edit's content.
    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);
    void EnableControl(int id, bool enable);
    bool IsControlEnabled(int id) const;
    void ShowControl(int id, bool show);

    // Index of the ticked radio button of the group that starts at firstId, -1 when none is ticked.
    int CheckedRadio(int firstId) const;
    void CheckRadio(int firstId, int index);

protected:
    // The widget of the finger image view.
    virtual QWidget* CreateFingerView() = 0;
    // Builds the controls; derived windows call it from their constructor, after they can create views.
    void CreateControls();

private:
    QWidget* CreateControl(const ControlSpec& entry);

    const DialogSpec& m_layout;
    DialogUnits m_units;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMap<int, QWidget*> m_controls;
    QList<QWidget*> m_entries;               // in table order
    QMap<int, QButtonGroup*> m_radioGroups;  // by the id of the group's first button
    QButtonGroup* m_currentGroup = nullptr;
};
