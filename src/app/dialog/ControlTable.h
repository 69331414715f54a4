#pragma once

// A dialog described as data: one entry per control, in template (and tab) order, with its place and size
// in dialog units and its texts. The windows are built from these tables.
enum class ControlKind {
    DropList,  // non-editable drop-down list
    PushButton,
    DefaultButton,  // the push button that Enter presses
    Edit,           // single line, horizontal auto-scroll
    ResultEdit,     // multi-line, read-only, both scroll bars
    TemplateEdit,   // multi-line, read-only, vertical scroll bar
    GroupBox,
    Label,
    RightLabel,
    FingerView,  // black rectangle showing the finger image
    RadioFirst,  // first radio button of a group
    Radio,
    CheckBox,
};

// Controls without an id of their own.
constexpr int IDC_STATIC = -1;

struct ControlSpec {
    int id;
    ControlKind kind;
    int x, y, width, height;  // dialog units
    const char* templateText;
    // Texts the language switch writes; null when the control keeps its template text.
    const char* english;
    const char* chinese;
};

struct DialogSpec {
    const char* caption;
    int width, height;  // dialog units
    const ControlSpec* controls;
    int controlCount;
};
