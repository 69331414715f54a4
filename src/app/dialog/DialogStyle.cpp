#include "app/dialog/DialogStyle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

QRect DialogStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                  const QWidget* widget) const {
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField)) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const int frame = pixelMetric(PM_ComboBoxFrameWidth, option, widget);
    const int button = pixelMetric(PM_ScrollBarExtent, option, widget);
    const QRect inside = option->rect.adjusted(frame, frame, -frame, -frame);
    QRect place = inside;
    if (part == SC_ComboBoxArrow) {
        place.setLeft(inside.right() - button + 1);
        return visualRect(option->direction, option->rect, place);
    }
    place.setRight(inside.right() - button);
    // The edit of an editable list keeps its own margin; a closed list's text keeps the platform's.
    const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (list == nullptr || !list->editable) {
        const QRect platform = visualRect(option->direction, option->rect,
                                          QProxyStyle::subControlRect(control, option, part, widget));
        place.setLeft(platform.left());
    }
    return visualRect(option->direction, option->rect, place);
}

int DialogStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if ((metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) && widget != nullptr) {
        return widget->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QStyle* ControlTableDialogStyle() {
    static QPointer<DialogStyle> style;
    if (style == nullptr) {
        style = new DialogStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
