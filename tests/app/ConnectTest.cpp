/*
 * Tests of the main window's connection controls against the simulator port and simulated USB
 * drives. Each case picks a port, baud rate, mode and destination ID, clicks Connect or
 * Disconnect, and checks the message boxes, which controls are enabled, whether the link is open
 * and which commands the simulated module received. The fixture gives the simulated module device
 * ID 1 before every test, so a typed destination of 1 reaches it. The last test holds the instance
 * lock itself and checks that a second application start refuses to run.
 */
#include <QComboBox>
#include <QRadioButton>

#include "app/Ridgeon.h"
#include "app/SimulatorPort.h"
#include "platform/InstanceLock.h"
#include "protocol/Packet.h"
#include "sim/SimDriveSource.h"
#include "tests/app/DialogFixture.h"
#include "transport/Serial.h"

namespace {

class Connect : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Matches the "1" the tests type into the destination ID box; DestinationIdRange moves the
        // module to 255 before it connects at that ID.
        Module().SetParam(PARAM_DEVICE_ID, 1);
    }

    SimModule& Module() { return SimulatorPort::Instance().Module(); }

    // The default index 4 is a rate the simulator answers at; ModuleAtAnotherBaudRate passes 0 and
    // the connection test fails.
    void ChooseSimulator(int baudIndex = 4) {
        QComboBox* ports = List(IDC_COM_PORT);
        ports->setCurrentIndex(ports->findText(QStringLiteral("Simulator")));
        List(IDC_BAUD_RATE)->setCurrentIndex(baudIndex);
    }

    // Connect and the port and baud lists are enabled only while disconnected, every command in
    // kMainCommandSet only while connected; the serial mode and the destination ID stay enabled in
    // both states.
    void ExpectConnected(bool connected) {
        EXPECT_EQ(m_dlg->IsControlEnabled(IDC_CONNECT), !connected);
        EXPECT_EQ(m_dlg->IsControlEnabled(IDC_DISCONNECT), connected);
        EXPECT_EQ(m_dlg->IsControlEnabled(IDC_COM_PORT), !connected);
        EXPECT_EQ(m_dlg->IsControlEnabled(IDC_BAUD_RATE), !connected);
        for (int i = 0; i < kMainCommandSetSize; ++i) {
            EXPECT_EQ(m_dlg->IsControlEnabled(kMainCommandSet[i]), connected) << kMainCommandSet[i];
        }
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_SERIAL)) << "the mode stays selectable";
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DST_DEVICE_ID));
    }
};

TEST_F(Connect, OverSerialToTheSimulatorAndDisconnect) {
    ChooseSimulator();
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
    // Cleared so that the list afterwards holds only what Connect itself sends: exactly one
    // CMD_TEST_CONNECTION.
    Module().ClearReceivedCommands();
    Click(IDC_CONNECT);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ExpectConnected(true);
    EXPECT_TRUE(m_dlg->m_link.SerialPort().IsOpen());
    ASSERT_EQ(Module().ReceivedCommands(), std::vector<uint16_t>{CMD_TEST_CONNECTION});
    EXPECT_EQ(m_dlg->m_link.m_byDstId, 1);

    // Result text and both loaded flags are set by hand so that Disconnect's reset of them shows
    // in the checks below.
    m_dlg->m_strResult = QStringLiteral("something");
    m_dlg->m_bImageLoaded = m_dlg->m_bTemplateLoaded = 1;
    Click(IDC_DISCONNECT);
    ExpectConnected(false);
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
    EXPECT_EQ(m_dlg->m_bCancel, 1);
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 0);
    EXPECT_EQ(Text(IDC_RESULT), QString());
}

TEST_F(Connect, OverUsbToTheSimulatedDrive) {
    ChooseSimulator();
    // With USB chosen, Connect opens the simulated drive and the serial port stays closed.
    static_cast<QRadioButton*>(m_dlg->Control(IDC_USB))->setChecked(true);
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
    Click(IDC_CONNECT);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ExpectConnected(true);
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
    EXPECT_NE(m_dlg->m_link.m_hUsbDevice, nullptr);
    // A return of 0 shows the drive answers a command over the link it was connected with.
    EXPECT_EQ(m_dlg->m_link.TestConnection(), 0);
    Click(IDC_DISCONNECT);
    ExpectConnected(false);
    EXPECT_EQ(m_dlg->m_link.m_hUsbDevice, nullptr) << "the drive is let go at Disconnect";
}

TEST_F(Connect, NoModuleOnAnyUsbDrive) {
    ChooseEnglish();
    // A single drive that refuses the vendor command; the box names it and its SCSI status. No
    // destination ID is typed here, and the message reports device ID 0.
    SimDriveSource drives({{"sdb", SimDriveKind::RejectsVendor}});
    m_dlg->m_link.m_pDriveSource = &drives;
    static_cast<QRadioButton*>(m_dlg->Control(IDC_USB))->setChecked(true);
    Click(IDC_CONNECT);
    // Reset right after the click because drives is a local: the link must not keep pointing at it
    // once the test ends.
    m_dlg->m_link.m_pDriveSource = nullptr;
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Failed to open USB port!\nNo drive answered as the module with "
                                       "device ID 0: sdb: refused the vendor command (SCSI status "
                                       "0x02). Check that the module is plugged in and answers to "
                                       "device ID 0."});
    ExpectConnected(false);
}

TEST_F(Connect, PortThatDoesNotExist) {
    ChooseEnglish();
    // The port list is editable, so any path can be typed; the box then carries the system's error
    // text for that path.
    List(IDC_COM_PORT)->setEditText(QStringLiteral("/dev/ttyNoSuchPort"));
    Click(IDC_CONNECT);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Failed to open /dev/ttyNoSuchPort port!\n/dev/ttyNoSuchPort: No "
                                       "such file or directory. There is no such device: 'whorlix-cli "
                                       "ports' lists the ports present."});
    ExpectConnected(false);
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
}

TEST_F(Connect, ModuleAtAnotherBaudRate) {
    ChooseSimulator(0);
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
    Click(IDC_CONNECT);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Fail in communicating with the device !"});
    ExpectConnected(false);
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
}

TEST_F(Connect, DestinationIdRange) {
    ChooseSimulator();
    // One below and one above 0~255: each is refused with a box and leaves the window
    // disconnected.
    for (const char* id : {"-1", "256"}) {
        SetText(IDC_DST_DEVICE_ID, QString::fromLatin1(id));
        Click(IDC_CONNECT);
        ExpectConnected(false);
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please input correct device id(0~255)",
                                                    "Please input correct device id(0~255)"}));
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen()) << "nothing opened";

    // The top of the range is accepted; byte 3 of the first command packet the module took in
    // holds the destination, 0xFF.
    Module().SetParam(PARAM_DEVICE_ID, 255);
    Module().ClearReceivedCommands();
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("255"));
    Click(IDC_CONNECT);
    ExpectConnected(true);
    ASSERT_FALSE(Module().ReceivedCommandPackets().empty());
    EXPECT_EQ(Module().ReceivedCommandPackets()[0][3], 0xFF);
}

// The lock is held under the application's own name before it starts, so Run returns 1 after a
// single box and never shows the window.
TEST(SingleInstance, SecondStartIsRefused) {
    MessageBoxCapture boxes;
    InstanceLock other;
    ASSERT_TRUE(other.Acquire(kInstanceLockName));
    CRidgeonApp app;
    EXPECT_EQ(app.Run(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Program already is running.");
    // Had the window been shown, Run would still be waiting for it to close.
}

}  // namespace
