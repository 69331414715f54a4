/*
 * Keeps its own grey copy of the image with its size and repaints as soon as either changes. It
 * paints black while empty; otherwise the image is stretched over the whole widget.
 */
#include "app/dialog/FingerWnd.h"

#include <QPainter>
#include <cstring>

CFingerWnd::CFingerWnd(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CFingerWnd::SetImage(const uint8_t* pbyImage, int nWidth, int nHeight) {
    // Every path of SetImage returns 1, whether it shows the image or clears the view.
    if (pbyImage == nullptr || nWidth <= 0 || nHeight <= 0) {
        ClearImage();
        return 1;
    }
    QImage image(nWidth, nHeight, QImage::Format_Grayscale8);
    if (image.isNull()) {
        // A size no image can have.
        ClearImage();
        return 1;
    }
    for (int row = 0; row < nHeight; ++row) {
        // The copy goes row by row because QImage scan lines can be padded past nWidth bytes,
        // while the source rows are packed tightly.
        std::memcpy(image.scanLine(row), pbyImage + static_cast<size_t>(row) * nWidth,
                    static_cast<size_t>(nWidth));
    }
    m_pImage = image;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    DrawImage();
    return 1;
}

void CFingerWnd::ClearImage() {
    m_pImage = QImage();
    m_nWidth = 0;
    m_nHeight = 0;
    DrawImage();
}

void CFingerWnd::DrawImage() {
    // repaint paints at once; a hidden view skips it and paints when it is shown.
    if (isVisible()) {
        repaint();
    }
}

void CFingerWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_pImage.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_pImage);
}
