#pragma once
#include <QProxyStyle>

// The look of the controls of a template dialog: the platform's own style, with the room inside a control
// shared out as the dialogs were laid out for. A drop-down list's button is as wide as a scroll bar, its
// field takes the rest inside the frame, and a check box or radio button starts its caption one blank
// after the indicator.
class DialogStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

// The one style the template dialogs give their controls; it lives as long as the application.
QStyle* ControlTableDialogStyle();
