#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog/DialogProfile.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "legacy/LegacyEdition.h"

namespace {

// One text a control shows: the pixels it needs and the room the control gives it, both as the control's
// own style lays the control out.
struct Caption {
    QString text;
    int needed;
    int room;
};

// Whole pixels: a text that reaches into a pixel needs all of it.
int TextWidth(const QWidget* control, const QString& text) {
    return qCeil(QFontMetricsF(control->font()).size(Qt::TextShowMnemonic, text).width());
}

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return option;
}

// A push button centres its caption in its contents, inside the frame, and keeps its margin around it.
Caption PushButtonCaption(const QPushButton* button) {
    QStyleOptionButton option = ButtonOption(button);
    if (button->isDefault()) {
        option.features |= QStyleOptionButton::DefaultButton;
    }
    const QStyle* style = button->style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return {button->text(), TextWidth(button, button->text()) + margin, contents.width()};
}

// A check box or radio button writes its caption in what is left after the indicator and the spacing
// that follows it.
Caption IndicatorCaption(const QAbstractButton* button, QStyle::SubElement contents) {
    const QStyleOptionButton option = ButtonOption(button);
    const QRect room = button->style()->subElementRect(contents, &option, button);
    return {button->text(), TextWidth(button, button->text()), room.width()};
}

QStyleOptionComboBox ListOption(const QComboBox* list, const QString& entry) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    option.currentText = entry;
    return option;
}

// A closed drop-down list writes the chosen entry in its field, one pixel in from either side.
Caption ClosedListCaption(const QComboBox* list, const QString& entry) {
    const QStyleOptionComboBox option = ListOption(list, entry);
    const QRect field =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    return {entry, TextWidth(list, entry) + 2, field.width()};
}

// The entries a closed list must show whole: all of them, but the device paths of the port list, which
// the drop-down shows whole instead.
QStringList ShortEntries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->itemText(i).startsWith(QLatin1Char('/'))) {
            entries << list->itemText(i);
        }
    }
    return entries;
}

std::vector<Caption> CaptionsOf(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        return {PushButtonCaption(button)};
    }
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        return {IndicatorCaption(radio, QStyle::SE_RadioButtonContents)};
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        return {IndicatorCaption(box, QStyle::SE_CheckBoxContents)};
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return {{label->text(), label->sizeHint().width(), label->width()}};
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return {{group->title(), group->minimumSizeHint().width(), group->width()}};
    }
    auto* list = qobject_cast<QComboBox*>(control);
    if (list == nullptr || list->isEditable()) {
        return {};
    }
    std::vector<Caption> captions;
    for (const QString& entry : ShortEntries(list)) {
        captions.push_back(ClosedListCaption(list, entry));
    }
    return captions;
}

// Where the first character of the text is when the edit shows it with the cursor at its end: an edit
// scrolls a text that does not fit to the left, out of sight.
int StartOfText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(static_cast<int>(text.size()));
    edit->grab();  // the edit settles its scrolling as it paints
    edit->setCursorPosition(0);
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

void ExpectEditableListShowsEntriesWhole(QComboBox* list, int id) {
    QLineEdit* edit = list->lineEdit();
    const int start = StartOfText(edit, QString());
    for (const QString& entry : ShortEntries(list)) {
        EXPECT_EQ(StartOfText(edit, entry), start)
            << "control " << id << ": \"" << entry.toStdString() << "\" scrolls in a field of "
            << edit->width() << " pixels";
    }
    list->setCurrentIndex(0);
}

void ExpectCaptionsFit(CRidgeonDlg& dlg, const char* language) {
    const DialogSpec& layout = dlg.Layout();
    for (int i = 0; i < layout.controlCount; ++i) {
        QWidget* control = dlg.ControlAt(i);
        ASSERT_NE(control, nullptr) << i;
        const int id = layout.controls[i].id;
        for (const Caption& caption : CaptionsOf(control)) {
            EXPECT_LE(caption.needed, caption.room)
                << language << ", control " << id << " \"" << caption.text.toStdString() << "\" in "
                << control->metaObject()->className() << " of " << control->width() << "x"
                << control->height();
        }
        auto* list = qobject_cast<QComboBox*>(control);
        if (list != nullptr && list->isEditable()) {
            ExpectEditableListShowsEntriesWhole(list, id);
        }
    }
}

struct EditionCase {
    const char* name;
    const DialogProfile& (*profile)();
};

const EditionCase kEditions[] = {
    {"Whorlix", &MainDialogProfile},
    {"Loopwell", &LegacyDialogProfile},
};

class Captions : public testing::TestWithParam<EditionCase> {
protected:
    void SetUp() override {
        m_dlg = std::make_unique<CRidgeonDlg>(GetParam().profile());
        m_dlg->show();
        CRidgeonDlg::PumpMessages();
    }

    std::unique_ptr<CRidgeonDlg> m_dlg;
};

TEST_P(Captions, FitTheirControlsInEveryLanguage) {
    if (!GetParam().profile().hasLanguages) {
        ExpectCaptionsFit(*m_dlg, "template texts");
        return;
    }
    for (bool english : {false, true}) {
        m_dlg->SetLanguage(english);
        ExpectCaptionsFit(*m_dlg, english ? "English" : "Chinese");
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditions, Captions, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<EditionCase>& info) { return info.param.name; });

using Frames = Captions;

// What a control must keep clear of in a group box, in the dialog's pixels: the frame's lines, which run
// along the frame rectangle's edges (as thick as the room the box leaves inside its left line), and the
// title.
struct FrameRegions {
    QRect outline;  // the frame rectangle, lines included
    QRect inside;   // within the lines
    QRect title;
};

FrameRegions RegionsOf(const QGroupBox* group) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = group->style();
    FrameRegions regions;
    regions.outline = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group)
                          .translated(group->pos());
    regions.title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)
                        .translated(group->pos());
    const int line = group->contentsRect().left();
    regions.inside = regions.outline.adjusted(line, line, -line, -line);
    return regions;
}

std::string Describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) +
           "x" + std::to_string(rect.height());
}

// No control crosses a frame's lines or covers its title: what meets a group box lies within its lines,
// clear of the title, or holds the whole box (a frame around a frame).
TEST_P(Frames, NoControlCrossesAFrameOrCoversItsTitle) {
    const DialogSpec& layout = m_dlg->Layout();
    for (int g = 0; g < layout.controlCount; ++g) {
        const auto* group = qobject_cast<QGroupBox*>(m_dlg->ControlAt(g));
        if (group == nullptr) {
            continue;
        }
        const FrameRegions frame = RegionsOf(group);
        for (int i = 0; i < layout.controlCount; ++i) {
            const QRect place = m_dlg->ControlAt(i)->geometry();
            if (i == g || !place.intersects(group->geometry()) || place.contains(group->geometry())) {
                continue;
            }
            EXPECT_TRUE(frame.inside.contains(place) && !place.intersects(frame.title))
                << "control " << layout.controls[i].id << " (entry " << i << ") at " << Describe(place)
                << " meets the frame \"" << group->title().toStdString() << "\" within its lines at "
                << Describe(frame.inside) << ", titled at " << Describe(frame.title);
        }
    }
}

// The template's hex box, by name: inside the Template frame, below its title, with a margin on every side.
TEST_P(Frames, TheTemplateBoxSitsInsideItsFrame) {
    const DialogSpec& layout = m_dlg->Layout();
    const QGroupBox* frame = nullptr;
    for (int i = 0; i < layout.controlCount; ++i) {
        if (layout.controls[i].kind == ControlKind::GroupBox &&
            QString::fromUtf8(layout.controls[i].templateText) == QStringLiteral("Template")) {
            frame = qobject_cast<QGroupBox*>(m_dlg->ControlAt(i));
        }
    }
    ASSERT_NE(frame, nullptr);
    const QRect box = m_dlg->Control(IDC_TEMPLATE)->geometry();
    const QRect inside = frame->contentsRect().translated(frame->pos());
    EXPECT_GT(box.top(), inside.top());
    EXPECT_GT(box.left(), inside.left());
    EXPECT_LT(box.bottom(), inside.bottom());
    EXPECT_LT(box.right(), inside.right());
}

INSTANTIATE_TEST_SUITE_P(BothEditions, Frames, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<EditionCase>& info) { return info.param.name; });

}  // namespace
