#include "protocol/UsbDiscovery.h"

#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"

namespace {

constexpr uint8_t DISCOVERY_SOURCE_ID = 0;

// Runs the connection test against one drive: true when a module there answers it with success.
bool AnswersConnectionTest(ScsiBackend* drive, uint8_t byDstId) {
    return MakeCommandPacket(CMD_TEST_CONNECTION, DISCOVERY_SOURCE_ID, byDstId) &&
           UsbSendCommandPacket(drive, CMD_TEST_CONNECTION) && PacketResult() == ERR_SUCCESS;
}

}  // namespace

bool UsbFindDevice(UsbHandle& hDevice, uint8_t byDstId) {
    ScsiDriveSource& source = CurrentScsiDriveSource();
    for (const std::string& name : source.ListDrives()) {
        // A drive that cannot be opened, a busy one among them, is passed over.
        UsbHandle candidate = source.OpenDrive(name);
        if (candidate && AnswersConnectionTest(candidate.get(), byDstId)) {
            hDevice = std::move(candidate);
            return true;
        }
        // Any other drive is closed again as the candidate goes out of scope.
    }
    return false;
}

std::vector<std::string> UsbListModuleDrives(uint8_t byDstId) {
    ScsiDriveSource& source = CurrentScsiDriveSource();
    std::vector<std::string> found;
    for (const std::string& name : source.ListDrives()) {
        UsbHandle candidate = source.OpenDrive(name);
        if (candidate && AnswersConnectionTest(candidate.get(), byDstId)) {
            found.push_back(name);
        }
    }
    return found;
}
