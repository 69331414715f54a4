/*
 * Measures a font once for its base character width and height in pixels, then converts
 * dialog-unit positions and sizes to pixels, rounding to the nearest pixel.
 */
#include "app/dialog/DialogUnits.h"

#include <QFontMetrics>

namespace {

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits. For example, 31 units at baseX 8 gives (496 + 4) / 8 = 62
    // pixels.
    return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2 * c));
}

}  // namespace

DialogUnits DialogUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // letters / 26 is twice the average letter width, so halving it with +1 rounds the average up
    // on halves: 395 pixels gives 15, then 8.
    units.baseX = (letters / 26 + 1) / 2;
    units.baseY = metrics.height();
    return units;
}

int DialogUnits::ToPixelsX(int units) const {
    return MulDiv(units, baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const {
    return MulDiv(units, baseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}
