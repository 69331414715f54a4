/*
 * Changes three things about the proxied platform style for the template dialogs. Plain group
 * boxes get their own geometry and an etched frame whose top line has the title cut out of it.
 * Drop-down lists get an arrow button one scroll bar wide. Check boxes and radio buttons get one
 * blank of the widget's font between indicator and caption. drawComplexControl and subControlRect
 * both take their rectangles from GroupBoxRect, so painting and layout agree on where the frame,
 * title and contents lie; anything else goes to QProxyStyle, and one instance is created on first
 * use and parented to the application.
 */
#include "app/dialog/DialogStyle.h"

#include <qdrawutil.h>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace {

// The title's distance from the frame's left end, and its blank on either side of the text.
constexpr int kTitleIndent = 6;
constexpr int kTitlePadding = 2;

// A group box without check box and not flat: the kind the tables have.
const QStyleOptionGroupBox* PlainGroupBox(const QStyleOptionComplex* option) {
    // Checkable or flat group boxes give null, so the callers leave them entirely to the platform
    // style.
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (box == nullptr || (box->subControls & QStyle::SC_GroupBoxCheckBox) ||
        (box->features & QStyleOptionFrame::Flat)) {
        return nullptr;
    }
    return box;
}

QRect GroupBoxRect(const QStyleOptionGroupBox& box, QStyle::SubControl part) {
    // The title is one font line high, and the frame starts half a line down, so its top line runs
    // through the text's middle: a 16-pixel line puts the frame 8 pixels below the box's top.
    const int titleHeight = box.fontMetrics.height();
    const QRect& rect = box.rect;
    switch (part) {
        case QStyle::SC_GroupBoxFrame:
            return rect.adjusted(0, titleHeight / 2, 0, 0);
        case QStyle::SC_GroupBoxLabel: {
            if (box.text.isEmpty()) {
                return {};
            }
            // The text's width, with a mnemonic "&" handled, plus padding on both sides, capped so
            // that the title stays an indent away from either end: a 40-pixel text gives 44, but a
            // box 40 wide caps it at 28.
            const int width =
                box.fontMetrics.size(Qt::TextShowMnemonic, box.text).width() + 2 * kTitlePadding;
            return QRect(rect.x() + kTitleIndent, rect.y(), std::min(width, rect.width() - 2 * kTitleIndent),
                         titleHeight);
        }
        case QStyle::SC_GroupBoxContents: {
            // Inside the frame's two lines and a pixel more; below the title.
            const int inset = 2 * box.lineWidth + 1;
            return rect.adjusted(inset, titleHeight + 1, -inset, -inset);
        }
        default:
            return {};
    }
}

}  // namespace

void DialogStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    // Only plain group boxes are drawn here; other complex controls, and checkable or flat boxes,
    // fall through to the platform style.
    const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
    if (box == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect frame = GroupBoxRect(*box, SC_GroupBoxFrame);
    const QRect title = GroupBoxRect(*box, SC_GroupBoxLabel);
    painter->save();
    // An etched frame, sunk into the window; its top line stops short of the title.
    painter->setClipRegion(QRegion(box->rect).subtracted(QRegion(title)));
    // Sunken shading with the palette's light and dark colours gives the etched look.
    qDrawShadeRect(painter, frame, box->palette, true, box->lineWidth, box->midLineWidth);
    painter->restore();
    if (!title.isEmpty()) {
        // The enabled flag lets a disabled box draw its title in the palette's disabled text
        // colour.
        drawItemText(painter, title, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                     (box->state & State_Enabled) != 0, box->text, QPalette::WindowText);
    }
}

QRect DialogStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                  const QWidget* widget) const {
    if (control == CC_GroupBox) {
        const QStyleOptionGroupBox* box = PlainGroupBox(option);
        if (box != nullptr &&
            (part == SC_GroupBoxFrame || part == SC_GroupBoxLabel || part == SC_GroupBoxContents)) {
            return GroupBoxRect(*box, part);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField)) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    // Both the arrow and the field lie inside the frame. A box from 0 to 99 with frame 2 and
    // extent 16 has its inside from 2 to 97, the arrow from 82 to 97, and the field ending at 81.
    const int frame = pixelMetric(PM_ComboBoxFrameWidth, option, widget);
    const int button = pixelMetric(PM_ScrollBarExtent, option, widget);
    const QRect inside = option->rect.adjusted(frame, frame, -frame, -frame);
    QRect place = inside;
    if (part == SC_ComboBoxArrow) {
        place.setLeft(inside.right() - button + 1);
        // visualRect mirrors the place for right-to-left layouts.
        return visualRect(option->direction, option->rect, place);
    }
    place.setRight(inside.right() - button);
    // The edit of an editable list keeps its own margin; a closed list's text keeps the platform's.
    const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (list == nullptr || !list->editable) {
        const QRect platform = visualRect(option->direction, option->rect,
                                          QProxyStyle::subControlRect(control, option, part, widget));
        // Only the left edge comes from the platform; the right edge stays just short of the
        // arrow.
        place.setLeft(platform.left());
    }
    return visualRect(option->direction, option->rect, place);
}

int DialogStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if ((metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) && widget != nullptr) {
        // The gap is one blank of the widget's own font, so it follows the dialog font's size.
        return widget->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QStyle* ControlTableDialogStyle() {
    // QPointer becomes null once the style is destroyed, so a later call builds a new one instead
    // of handing out a dangling pointer.
    static QPointer<DialogStyle> style;
    if (style == nullptr) {
        style = new DialogStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
