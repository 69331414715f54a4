// Several device links in one program: serial and USB mixed, interleaved on one thread or each on a thread
// of its own, share nothing, and a module that hangs up disturbs only its own link.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "sim/SimTemplate.h"

namespace {

// 90,000 bytes, the size of the pixel buffer ImageUpload gives UpImage as its capacity; the width
// and height that come back are then checked against the module's own image.
constexpr int kImageCapacity = 300 * 300;

// One simulated module and a link to it, over a pseudo-terminal or through a simulated drive.
struct Station {
    // Writes the device ID and a duplication-check value of 0 into the module before any link
    // opens. Each round trip stores a copy of a held template under a new ID and expects that to
    // succeed. A USB station registers a drive named "sd" plus the ID (ID 2 gives "sd2"). Failure
    // never throws: it only leaves opened false, which every test asserts on.
    Station(bool usb, uint8_t deviceId) : usb(usb) {
        module.SetParam(PARAM_DEVICE_ID, deviceId);
        module.SetParam(PARAM_DUPLICATION_CHECK, 0);
        if (usb) {
            drives.AddModuleDrive("sd" + std::to_string(deviceId), module);
            // Each link looks up drives only in its own station's source, so a USB link cannot
            // reach another station's module.
            link.m_pDriveSource = &drives;
            opened = link.OpenConnection(COMM_MODE_USB, "", 0, 0, deviceId) == OPEN_OK;
        } else {
            // The && stops at a failed Start, so OpenConnection is only tried on an endpoint that
            // has a device path.
            opened = endpoint.Start() == 0 &&
                     link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), 4, 0, deviceId) == OPEN_OK;
        }
    }
    // Members are destroyed in reverse order after this body, so the link is closed and gone
    // before the drives, endpoint and module it refers to.
    ~Station() { link.CloseConnection(); }

    bool usb;
    SimModule module;
    // Relies on module being declared above it: members are initialised in declaration order.
    SimSerialEndpoint endpoint{module};
    SimDriveSource drives;
    CCommunication link;
    bool opened = false;
};

// Records the destination IDs of the packets a link sent.
class SentTo : public LinkObserver {
public:
    // Keeps only sent packets long enough to hold a destination byte, so the index below never
    // reads past the end.
    void OnLinkEvent(const LinkEvent& event) override {
        if (event.kind == LinkEventKind::Packet && event.direction == PacketDirection::Sent &&
            event.bytes.size() > PKT_DST_ID) {
            // Pushes are serialised by the lock. The tests read ids only after FlushObservers and
            // Unsubscribe, without taking it.
            const std::lock_guard<std::mutex> lock(m_mutex);
            ids.push_back(event.bytes[PKT_DST_ID]);
        }
    }
    std::vector<int> ids;

private:
    std::mutex m_mutex;
};

// A template the module holds, read back over the link and compared; then the same bytes sent down under
// another ID. Empty on success, else what went wrong.
std::string TemplateRoundTrip(Station& station, int id, int copyId) {
    // Reads the template the module holds, loads it and uploads it through the link, and compares
    // the bytes. It then downloads those bytes and stores them under copyId. Finally it checks the
    // module's copy against the original, so both directions are checked against the module
    // itself.
    SimTemplate stored{};
    if (!station.module.GetTemplate(id, stored)) {
        return "no template at " + std::to_string(id);
    }
    uint8_t bytes[TEMPLATE_SIZE] = {};
    if (station.link.LoadTemplate(id, 0) != 0 || station.link.UpTemplate(0, bytes) != 0) {
        return "template up failed";
    }
    if (!std::equal(stored.begin(), stored.end(), bytes)) {
        return "template up differs";
    }
    // Written by StoreTemplate but not checked; only the return codes decide success.
    int duplicate = 0;
    if (station.link.DownTemplate(1, bytes) != 0 || station.link.StoreTemplate(copyId, 1, &duplicate) != 0) {
        return "template down failed";
    }
    SimTemplate copy{};
    if (!station.module.GetTemplate(copyId, copy) || copy != stored) {
        return "template down differs";
    }
    // An empty string means success, so EXPECT_EQ(..., "") prints the failure text when a step
    // fails.
    return {};
}

// A finger captured and its image read over the link, compared with what the module took.
std::string ImageUpload(Station& station, uint32_t finger) {
    // Lays the finger, turns the sensor on with 1 and captures before uploading. After a
    // successful comparison it lifts the finger and turns the sensor off with 0. An early return
    // leaves both as they were.
    station.module.PressFinger(finger);
    if (station.link.SwitchSensor(1) != 0 || station.link.CaptureImage() != 0) {
        return "capture failed";
    }
    std::vector<uint8_t> pixels(kImageCapacity);
    int width = 0;
    int height = 0;
    if (station.link.UpImage(0, pixels.data(), kImageCapacity, &width, &height) != 0) {
        return "image up failed";
    }
    const SimImage image = station.module.CurrentImage();
    if (width != image.width || height != image.height ||
        !std::equal(image.pixels.begin(), image.pixels.end(), pixels.begin())) {
        return "image differs";
    }
    station.module.LiftFinger();
    return station.link.SwitchSensor(0) == 0 ? std::string() : "sensor not switched off";
}

// The database as the module keeps it, over the link.
std::string DatabaseCommands(Station& station, int expectedCount) {
    // Starts at -1 so the message shows -1 when the call failed before writing a count.
    int count = -1;
    if (station.link.GetUserCount(1, 3000, &count) != 0 || count != expectedCount) {
        return "user count " + std::to_string(count) + ", not " + std::to_string(expectedCount);
    }
    int empty = 0;
    // The ID the link reports as empty is checked against the module's own slot state, not just
    // trusted.
    if (station.link.GetEmptyId(1, 3000, &empty) != 0 ||
        station.module.TemplateState(empty) != SimSlot::Empty) {
        return "empty ID wrong";
    }
    return {};
}

// The serial station has ID 1 and the USB station ID 2, and each module holds one finger. Each
// round stores one more copy (100, 101, 102 and 200, 201, 202). After three rounds each module
// therefore holds 1 + 3 = 4 templates.
TEST(MultiLink, TwoLinksInterleavedOnOneThreadEachReachTheirOwnModule) {
    Station first(false, 1);
    Station second(true, 2);
    ASSERT_TRUE(first.opened && second.opened);
    SentTo firstSent;
    SentTo secondSent;
    // Subscribed before any traffic so every packet each link sends is recorded.
    first.link.Subscribe(&firstSent);
    second.link.Subscribe(&secondSent);
    ASSERT_TRUE(first.module.EnrollFinger(10, 7));
    ASSERT_TRUE(second.module.EnrollFinger(20, 8));

    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(first.link.TestConnection(), 0);
        EXPECT_EQ(second.link.TestConnection(), 0);
        EXPECT_EQ(TemplateRoundTrip(first, 10, 100 + round), "");
        EXPECT_EQ(TemplateRoundTrip(second, 20, 200 + round), "");
        EXPECT_EQ(ImageUpload(first, 3), "");
        EXPECT_EQ(ImageUpload(second, 4), "");
    }
    EXPECT_EQ(DatabaseCommands(first, 4), "");
    EXPECT_EQ(DatabaseCommands(second, 4), "");
    // Nothing crossed over: each module holds only what its own link wrote.
    EXPECT_EQ(first.module.TemplateState(200), SimSlot::Empty);
    EXPECT_EQ(second.module.TemplateState(100), SimSlot::Empty);

    // Flushes first so every event has reached the observers before ids is read. Both observers
    // are then unsubscribed, since they are destroyed before the stations.
    ASSERT_TRUE(first.link.FlushObservers());
    ASSERT_TRUE(second.link.FlushObservers());
    first.link.Unsubscribe(&firstSent);
    second.link.Unsubscribe(&secondSent);
    ASSERT_FALSE(firstSent.ids.empty());
    ASSERT_FALSE(secondSent.ids.empty());
    // Every packet the first link sent carried destination 1: the count of 1s equals the number of
    // packets. The static_cast matches the type std::count returns.
    EXPECT_EQ(std::count(firstSent.ids.begin(), firstSent.ids.end(), 1),
              static_cast<long>(firstSent.ids.size()));
    EXPECT_EQ(std::count(secondSent.ids.begin(), secondSent.ids.end(), 2),
              static_cast<long>(secondSent.ids.size()));
}

// IDs 1 to 4; even IDs use USB and odd IDs serial, so two of each run at once. Each station holds
// finger id at ID id.
TEST(MultiLink, FourLinksOnFourThreadsShareNothing) {
    std::vector<std::unique_ptr<Station>> stations;
    for (uint8_t id = 1; id <= 4; ++id) {
        stations.push_back(std::make_unique<Station>(id % 2 == 0, id));
        ASSERT_TRUE(stations.back()->opened) << "station " << int{id};
        ASSERT_TRUE(stations.back()->module.EnrollFinger(id, id));
    }
    // One slot per station, each written only by its own thread and read only after every join, so
    // no lock is needed.
    std::vector<std::string> failures(stations.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stations.size(); ++i) {
        threads.emplace_back([&, i] {
            Station& station = *stations[i];
            const int id = static_cast<int>(i) + 1;
            // Stops at the first failure so its text is not overwritten. In round r the count
            // expected is 2 + r: the enrolled template plus r + 1 copies (1000 onwards).
            for (int round = 0; round < 3 && failures[i].empty(); ++round) {
                failures[i] = ImageUpload(station, static_cast<uint32_t>(id));
                if (failures[i].empty()) {
                    failures[i] = TemplateRoundTrip(station, id, 1000 + round);
                }
                if (failures[i].empty()) {
                    // Round 0 expects 2, round 1 expects 3, round 2 expects 4.
                    failures[i] = DatabaseCommands(station, 2 + round);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < stations.size(); ++i) {
        EXPECT_EQ(failures[i], "") << "station " << i + 1 << (stations[i]->usb ? " (USB)" : " (serial)");
    }
}

// Three stations: serial ID 1 is made to hang up, while serial ID 2 and USB ID 3 keep working. The
// working thread and the main thread run their round trips while the hang-up happens.
TEST(MultiLink, AModuleThatHangsUpDisturbsOnlyItsOwnLink) {
    Station lost(false, 1);
    Station kept(false, 2);
    Station keptUsb(true, 3);
    ASSERT_TRUE(lost.opened && kept.opened && keptUsb.opened);
    ASSERT_TRUE(kept.module.EnrollFinger(5, 5));
    ASSERT_TRUE(keptUsb.module.EnrollFinger(6, 6));

    std::atomic<bool> lostFailed{false};
    std::thread hangingUp([&] {
        // The fault is armed and the test run on the same thread, so that link's only exchange
        // meets it.
        lost.endpoint.Faults().HangUpAfter(0);
        lostFailed = lost.link.TestConnection() == COMM_FAILED;
    });
    std::string keptResult;
    std::string keptUsbResult;
    std::thread working([&] {
        for (int round = 0; round < 3 && keptResult.empty(); ++round) {
            keptResult = TemplateRoundTrip(kept, 5, 50 + round);
        }
    });
    for (int round = 0; round < 3 && keptUsbResult.empty(); ++round) {
        keptUsbResult = TemplateRoundTrip(keptUsb, 6, 60 + round);
    }
    hangingUp.join();
    working.join();
    EXPECT_TRUE(lostFailed);
    // The failure stays on the lost link. The kept link records none and still answers after the
    // others have finished.
    EXPECT_NE(lost.link.LastFailure().kind, LinkFailureKind::None);
    EXPECT_EQ(keptResult, "");
    EXPECT_EQ(keptUsbResult, "");
    EXPECT_EQ(kept.link.TestConnection(), 0);
    EXPECT_EQ(kept.link.LastFailure().kind, LinkFailureKind::None);
}

}  // namespace
