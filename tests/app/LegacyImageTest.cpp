/*
 * Tests, against a simulated module under the earlier edition, three differences in the image and
 * enrollment workflows. Opening an image accepts only some sizes and reads the picked path.
 * Uploading over USB always sends image type 0. Enrolling never uploads the capture. Each test
 * first connects through the fixture's serial or USB helper, then drives the window by clicks and
 * checks the image globals and the commands the module received.
 */
#include <QComboBox>
#include <QTimer>

#include "legacy/LegacyEdition.h"
#include "platform/Edition.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/LegacyFixture.h"

namespace {

using namespace fingertest;

// The earlier edition's differences in the image and enrollment workflows.
using LegacyImages = LegacyFixture;

TEST_F(LegacyImages, OpenImageTakesTheChosenPathAndItsFewerSizes) {
    ConnectSerial();
    QTemporaryDir folder;
    const struct {
        int width, height;
        bool accepted;
    } cases[] = {{242, 266, true}, {202, 258, true}, {192, 266, false}, {242, 192, false}};
    for (const auto& c : cases) {
        // A file of the same name in the current folder must not be the one opened.
        const QString path = WriteBmp(folder, QStringLiteral("finger.bmp"), Picture(c.width, c.height, 9));
        ScriptedPicker picker({path});
        // Reset on each pass so an earlier accepted case cannot make a refused one look loaded.
        m_dlg->m_bImageLoaded = 0;
        // Box count before the click; a refusal must add exactly one box, whose text is checked
        // below.
        const size_t boxes = m_boxes.Boxes().size();
        Click(IDC_OPEN_IMAGE);
        EXPECT_EQ(m_dlg->m_bImageLoaded, c.accepted ? 1 : 0) << c.width << "x" << c.height;
        if (c.accepted) {
            EXPECT_EQ(g_imageWidth, c.width);
            EXPECT_EQ(g_imageHeight, c.height);
        } else {
            ASSERT_EQ(m_boxes.Boxes().size(), boxes + 1);
            EXPECT_EQ(m_boxes.Boxes().back().text, "Image size is not correct!");
        }
    }
}

TEST_F(LegacyImages, UpImageOverUsbAlwaysAsksForAFullImage) {
    ConnectUsb();
    // Index 1 is chosen so that a type byte of 0 in the request shows the list's choice is not
    // used.
    List(IDC_IMAGE_TYPE)->setCurrentIndex(1);
    m_module.PressFinger(4);
    Click(IDC_UP_IMAGE);
    EXPECT_EQ(g_imageWidth, 242);
    EXPECT_EQ(g_imageHeight, 266);
    const auto requests = Received(m_module, CMD_UP_IMAGE);
    ASSERT_EQ(requests.size(), 1u);
    // Byte 8 of the received request packet is where this test reads the image type.
    EXPECT_EQ(requests[0][8], 0) << "image type 0 whatever the list shows";
}

TEST_F(LegacyImages, EnrollNeverUploadsTheCapture) {
    ConnectSerial();
    SetText(IDC_USER_ID, QStringLiteral("5"));
    // The module's duplication check is turned off, so finger 11 can be enrolled into ID 5
    // whatever the module already holds.
    m_module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    SimAutoPress press;
    press.fingerId = 11;
    press.afterSensorOnMs = 10;
    press.holdMs = 0;
    press.liftOnCapture = true;
    // The module presses finger 11 by itself 10 ms after the sensor turns on and lifts it at each
    // capture, so every enrollment capture finds a finger without a test-side player.
    m_module.SetAutoPress(press);
    LetTimePass(5);
    Click(IDC_ENROLL);
    EXPECT_EQ(m_module.TemplateState(5), SimSlot::Valid) << m_dlg->m_strResult.toStdString();
    EXPECT_TRUE(Received(m_module, CMD_UP_IMAGE).empty());
}

}  // namespace
