#pragma once
#include <QProxyStyle>

// The look of the controls of a template dialog: the platform's own style, with the room inside a control
// shared out as the dialogs were laid out for. A drop-down list's button is as wide as a scroll bar, its
// field takes the rest inside the frame, and a check box or radio button starts its caption one blank
// after the indicator. A group box's frame runs through the middle of its title, which interrupts the top
// line near its left end, and what the box holds starts below the title: the tables place the controls of
// a frame from one line of text below its top on (a style that puts the title above the frame would draw
// the frame's top line across them).
class DialogStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

// The one style the template dialogs give their controls; it lives as long as the application.
QStyle* ControlTableDialogStyle();
