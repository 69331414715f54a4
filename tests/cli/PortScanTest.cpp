// The serial devices present, read from a /dev and /sys tree that the test builds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "operations/PortScan.h"
#include "store/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders first, so one call can place a file deep in the built tree.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Four of the eight device nodes should be listed: ttyS1 (type 0), ttyS20, tty0 and sda are left
// out. The order groups by name prefix and puts ttyUSB2 before ttyUSB10, so numbers compare by
// value and not as text.
TEST(PortScan, ListsUartsAdaptersAndTheirStableNames) {
    ScratchFolder scratch;
    const std::string dev = scratch.Path("dev");
    const std::string sys = scratch.Path("sys");
    fs::create_directories(dev + "/serial/by-id");
    for (const char* name : {"ttyS0", "ttyS1", "ttyS20", "ttyUSB10", "ttyUSB2", "ttyACM0", "tty0", "sda"}) {
        Write(dev + "/" + name, "");
    }
    // ttyS0 has a UART, ttyS1 none; ttyS20 is past COM16.
    Write(sys + "/class/tty/ttyS0/type", "4\n");
    Write(sys + "/class/tty/ttyS1/type", "0\n");
    Write(sys + "/class/tty/ttyS20/type", "4\n");
    // ttyUSB2 sits two levels below its USB device, as usb-serial ports do.
    const std::string usbDevice = sys + "/devices/usb1/1-2";
    Write(usbDevice + "/idVendor", "0403\n");
    Write(usbDevice + "/idProduct", "6001\n");
    Write(usbDevice + "/manufacturer", "FTDI\n");
    Write(usbDevice + "/product", "FT232R USB UART\n");
    fs::create_directories(usbDevice + "/1-2:1.0/ttyUSB2");
    fs::create_directories(sys + "/class/tty/ttyUSB2");
    fs::create_symlink(usbDevice + "/1-2:1.0/ttyUSB2", sys + "/class/tty/ttyUSB2/device");
    // ttyACM0's device knows no maker.
    Write(sys + "/devices/usb1/1-3/idVendor", "2341\n");
    Write(sys + "/devices/usb1/1-3/idProduct", "0043\n");
    fs::create_directories(sys + "/devices/usb1/1-3/1-3:1.0");
    fs::create_directories(sys + "/class/tty/ttyACM0");
    fs::create_symlink(sys + "/devices/usb1/1-3/1-3:1.0", sys + "/class/tty/ttyACM0/device");
    // The relative target is resolved from serial/by-id, so two levels up reaches the dev folder;
    // two links to ttyUSB2 give it two byId entries.
    fs::create_symlink("../../ttyUSB2", dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    fs::create_symlink("../../ttyUSB2", dev + "/serial/by-id/usb-second-name");
    fs::create_symlink("../../ttyACM0", dev + "/serial/by-id/usb-Arduino-if00");

    const std::vector<SerialPortInfo> ports = ScanSerialPorts(dev, sys);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].path, dev + "/ttyACM0");
    EXPECT_EQ(ports[0].description, "2341:0043");
    EXPECT_EQ(ports[0].byId, std::vector<std::string>{dev + "/serial/by-id/usb-Arduino-if00"});
    EXPECT_EQ(ports[1].path, dev + "/ttyS0");
    EXPECT_EQ(ports[1].comName, "COM1");
    EXPECT_TRUE(ports[1].byId.empty());
    EXPECT_EQ(ports[2].path, dev + "/ttyUSB2");
    EXPECT_EQ(ports[2].description, "FTDI FT232R USB UART (0403:6001)");
    EXPECT_EQ(ports[2].byId.size(), 2u);
    // ttyUSB10 has no sysfs entry at all and is still listed, with an empty description.
    EXPECT_EQ(ports[3].path, dev + "/ttyUSB10");
    EXPECT_EQ(ports[3].description, "");
}

// A missing tree and an empty existing folder both give an empty list, not a failure.
TEST(PortScan, AnEmptyOrMissingTreeListsNothing) {
    ScratchFolder scratch;
    EXPECT_TRUE(ScanSerialPorts(scratch.Path("none"), scratch.Path("none")).empty());
    EXPECT_TRUE(ScanSerialPorts(scratch.Path(), scratch.Path()).empty());
}

}  // namespace
