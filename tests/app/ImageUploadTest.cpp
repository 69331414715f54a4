/*
 * Tests Up Image through the dialog against the simulated module. A test puts a finger or a
 * made-up picture on the sensor, chooses the image type in the list and clicks. It then checks the
 * global image buffer and its width and height, the finger view, the result texts and the commands
 * the module received. A full image is taken as sent; a quarter image arrives at half width and
 * height and is doubled into the buffer. A size the buffer cannot hold is refused and leaves the
 * earlier image in place, and most tests end by checking that the dialog is idle again with the
 * sensor off.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTimer>
#include <cstring>

#include "tests/app/ImageTestSupport.h"
#include "tests/app/ModuleFixture.h"

using namespace fingertest;

namespace {

class UpImage : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Zeroing the size before each test lets a test tell that no image was taken at all; the
        // Show Image test expects the width to stay 0.
        g_imageWidth = 0;
        g_imageHeight = 0;
    }

    // Up Image of the chosen type with the finger (or picture) already on the sensor.
    void Upload(int type) {
        // Index -1 leaves the list with no current item, which is the case the No Type Selected
        // test needs.
        List(IDC_IMAGE_TYPE)->setCurrentIndex(type);
        Click(IDC_UP_IMAGE);
    }

    void ExpectIdleAgain() {
        EXPECT_FALSE(m_module.IsSensorOn());
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_UP_IMAGE));
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_STOP));
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        // This reads the newest switch-sensor command, so it expects the workflow to have sent at
        // least one; a first word of 0 there means the sensor was switched off last.
        EXPECT_EQ(FirstWords(m_module, CMD_SWITCH_SENSOR).back(), 0);
    }

    // Every pixel of the view is black.
    bool ViewIsBlack() {
        // Converting to RGB32 gives one pixel format for qGray to read, whatever format the grab
        // came in.
        const QImage shot = m_dlg->m_wndFinger->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (qGray(shot.pixel(x, y)) != 0) {
                    return false;
                }
            }
        }
        // A null grab has no pixels, so the loops would pass on it; this line keeps that case from
        // counting as black.
        return !shot.isNull();
    }
};

TEST_F(UpImage, FullImageAsReceived) {
    ConnectSerial();
    ResultLog log(*m_dlg);
    // The flag starts true and is ANDed at each text beginning with "Uploading", so one such text
    // shown while Stop was enabled makes it false for good.
    bool stopOffWhileUploading = true;
    log.onText = [&](const QString& text) {
        if (text.startsWith(QStringLiteral("Uploading"))) {
            stopOffWhileUploading = stopOffWhileUploading && !m_dlg->IsControlEnabled(IDC_STOP);
        }
    };
    m_module.PressFinger(3);
    Upload(0);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    const SimImage captured = m_module.CurrentImage();
    ASSERT_EQ(g_imageWidth, 242);
    ASSERT_EQ(g_imageHeight, 266);
    EXPECT_EQ(CurrentPixels(), captured.pixels);
    EXPECT_EQ(m_dlg->m_bImageLoaded, 1);
    EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), 242);
    EXPECT_EQ(m_dlg->m_wndFinger->ImageHeight(), 266);
    // Prompts drops every text containing '%', so the progress reports are left out here and
    // checked one by one below.
    EXPECT_EQ(log.Prompts(), (std::vector<QString>{QStringLiteral("Input your finger."),
                                                   QStringLiteral("Uploading finger image..."),
                                                   QStringLiteral("Uploading finger image is sucess.")}));
    EXPECT_TRUE(log.Showed(QStringLiteral("Uploading image...\n100%..."))) << "progress over the serial line";
    // Exactly one Up Image command was sent, and its first word is 0, the type at index 0.
    EXPECT_EQ(FirstWords(m_module, CMD_UP_IMAGE), std::vector<int>{0});
    EXPECT_TRUE(stopOffWhileUploading) << "Stop is off once the finger is captured";
    ExpectIdleAgain();
}

TEST_F(UpImage, NoTypeSelected) {
    ConnectSerial();
    m_module.PressFinger(3);
    Upload(-1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please select image type!"});
    // The refusal comes before anything is sent, so the module records no command.
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

// The module sends a quarter of the picture, 121 × 133; each of its pixels becomes a 2 × 2 square.
TEST_F(UpImage, QuarterImageIsDoubled) {
    ConnectSerial();
    m_module.PressFinger(3);
    Upload(1);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    const SimImage quarter = QuarterImage(m_module.CurrentImage());
    ASSERT_EQ(quarter.width, 121);
    ASSERT_EQ(quarter.height, 133);
    ASSERT_EQ(g_imageWidth, 242);
    ASSERT_EQ(g_imageHeight, 266);
    // Each buffer pixel comes from the quarter pixel at half its coordinates: (x=5, y=7) reads
    // quarter index 3 × 121 + 2 = 365.
    for (int y = 0; y < 266; ++y) {
        for (int x = 0; x < 242; ++x) {
            ASSERT_EQ(g_imageBuffer[y * 242 + x], quarter.pixels[(y / 2) * 121 + x / 2]) << x << "," << y;
        }
    }
    // The first data byte of the first Up Image command is the list index, 1 for the quarter
    // image.
    EXPECT_EQ(Received(m_module, CMD_UP_IMAGE).at(0)[PKT_DATA], 1) << "image type Quarter";
    EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), 242);
    ExpectIdleAgain();
}

TEST_F(UpImage, OverUsb) {
    ConnectUsb();
    m_module.PressFinger(4);
    Upload(0);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    EXPECT_EQ(CurrentPixels(), m_module.CurrentImage().pixels);
    ExpectIdleAgain();
}

TEST_F(UpImage, StopWhileWaitingForTheFinger) {
    ConnectSerial();
    // No finger is pressed, so the dialog is still waiting for one when this timer fires 100 ms
    // into the upload.
    QTimer::singleShot(100, m_dlg.get(), [this] {
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_UP_IMAGE)) << "busy while waiting";
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        Click(IDC_STOP);
    });
    Upload(0);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Operation Canceled"));
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation Canceled"));
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
    // The cancel came before the image was asked for, so no Up Image command went out.
    EXPECT_TRUE(Received(m_module, CMD_UP_IMAGE).empty());
    ExpectIdleAgain();
}

// An image the buffer cannot hold, as sent or once doubled, is refused before any pixel is taken, with the
// words for an image of the wrong size rather than those of a lost connection, and the image already
// shown stays.
TEST_F(UpImage, ImageLargerThanTheBufferIsRefused) {
    // A 300 × 300 image (90000 pixels) is taken further down and 90300 pixels are refused here.
    // For type 1 the picture is 302 × 300, so the module sends 151 × 150 = 22650 pixels. That part
    // alone would fit, but once doubled it is 90600 pixels and it is refused.
    const struct {
        int type;
        int width;
        int height;
    } cases[] = {
        {0, 301, 300},  // 90300 pixels
        {1, 302, 300},  // 151 × 150 sent, 90600 once doubled
    };
    ConnectSerial();
    for (const auto& c : cases) {
        // A real finger upload first fills the buffer with a 242 × 266 image, so the test can
        // check that this image survives the refusal.
        m_module.PressFinger(5);
        Upload(0);
        ASSERT_EQ(g_imageWidth, 242);
        const std::vector<uint8_t> before = CurrentPixels();
        m_module.PressImage(Picture(c.width, c.height));
        Upload(c.type);
        EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Image size is not correct!")) << c.type;
        // The refusal is shown only as the result text; no message box opens.
        EXPECT_TRUE(BoxTexts().empty()) << c.type;
        EXPECT_EQ(g_imageWidth, 242) << c.type;
        EXPECT_EQ(g_imageHeight, 266) << c.type;
        EXPECT_EQ(CurrentPixels(), before) << c.type;
        EXPECT_EQ(m_dlg->m_bImageLoaded, 1);
        EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), 242);
        ExpectIdleAgain();
    }
    // The link is in step again afterwards.
    m_module.PressFinger(5);
    // A later upload that succeeds shows that the refused transfer left the link in step.
    Upload(1);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
}

// Show Image uploads each capture the same way: one the buffer cannot hold ends the workflow with the
// same words, over either link.
TEST_F(UpImage, ShowImageOfASizeTheBufferCannotHoldEndsEnroll) {
    // The first pass connects over serial. The second pass disconnects that link and reconnects
    // over USB, so the same check runs on each.
    for (const bool usb : {false, true}) {
        SCOPED_TRACE(usb ? "USB" : "serial");
        if (usb) {
            Click(IDC_DISCONNECT);
            ConnectUsb();
        } else {
            ConnectSerial();
        }
        // With Show Image checked, Enroll uploads each capture. The oversized first capture
        // therefore ends the workflow before any generate command, and slot 4 stays empty.
        m_dlg->m_chkShowImage->setChecked(true);
        m_module.PressImage(Picture(301, 300));
        SetText(IDC_USER_ID, QStringLiteral("4"));
        Click(IDC_ENROLL);
        EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Image size is not correct!"));
        EXPECT_EQ(g_imageWidth, 0) << "no image taken";
        EXPECT_TRUE(Received(m_module, CMD_GENERATE).empty());
        EXPECT_EQ(m_module.TemplateState(4), SimSlot::Empty);
        EXPECT_TRUE(BoxTexts().empty());
        ExpectIdleAgain();
        EXPECT_EQ(m_dlg->m_link.TestConnection(), 0) << "the link is in step again";
    }
}

TEST_F(UpImage, TheLargestQuarterThatFitsIsTaken) {
    ConnectSerial();
    // 150 × 150 sent, 300 × 300 = 90000 pixels once doubled.
    m_module.PressImage(Picture(300, 300));
    Upload(1);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    EXPECT_EQ(g_imageWidth, 300);
    EXPECT_EQ(g_imageHeight, 300);
}

// The view is black until an image arrives, then shows it stretched over the whole view.
TEST_F(UpImage, ViewShowsTheImage) {
    ConnectSerial();
    EXPECT_TRUE(ViewIsBlack());
    m_module.PressFinger(6);
    Upload(0);
    const QImage shot = m_dlg->m_wndFinger->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // A grab the size of the whole widget means the image is stretched over the entire view.
    ASSERT_EQ(shot.size(), m_dlg->m_wndFinger->size());
    EXPECT_FALSE(ViewIsBlack());
    // The finger's background is light; its ridges are dark.
    int light = 0;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // In Grayscale8 each pixel's red, green and blue are equal, so the low byte is the
            // grey level.
            const int grey = shot.pixel(x, y) & 0xFF;
            light += grey > 200;
            dark += grey < 100;
        }
    }
    // Each side must cover more than a twentieth of the view: a 400 × 300 view would need over
    // 6000 light and over 6000 dark pixels.
    EXPECT_GT(light, shot.width() * shot.height() / 20);
    EXPECT_GT(dark, shot.width() * shot.height() / 20);
    // Clearing the image returns the view to all black.
    m_dlg->m_wndFinger->ClearImage();
    EXPECT_TRUE(ViewIsBlack());
}

}  // namespace
