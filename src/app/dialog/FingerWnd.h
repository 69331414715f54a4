#pragma once
#include <QImage>
#include <QWidget>
#include <cstdint>

// The Finger Image view: black while it shows nothing, otherwise the grey image stretched smoothly over
// the whole view (the aspect ratio is not kept). Clicks do nothing.
class CFingerWnd : public QWidget {
public:
    explicit CFingerWnd(QWidget* parent = nullptr);

    // Keeps a copy of width × height grey pixels, top row first, and draws it; null pixels clear the view.
    int SetImage(const uint8_t* pbyImage, int nWidth, int nHeight);
    void ClearImage();
    // Draws at once, outside a paint request too.
    void DrawImage();

    int ImageWidth() const { return m_nWidth; }
    int ImageHeight() const { return m_nHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_pImage;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
