/*
 * Runs one fuzzer-chosen method of a CCommunication link and aborts when the method breaks a
 * promise it makes to its caller. ReadLinkCall takes seven bytes from the input, a method byte and
 * three words a, b and c. RunLinkCall maps the byte onto a method and passes a, b and c as IDs,
 * sizes and table choices, with c also seeding any bytes sent. Outputs start as marker values and
 * buffers have exactly the promised size, so the checks can see what a call wrote. Every call ends
 * with the packet length checked against the packet buffer.
 */
#include "LinkCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"

namespace {

// Capacities the callers of the device link use, and a few around them.
constexpr int kImageCapacities[] = {0, 1, 495, 496, 16093, 64372, 73728, 90000};
// Choose indexes each table with a word modulo the table's length, so every word picks an entry:
// choice 9 gives kDeviceInfoCapacities[1], a capacity of 2.
constexpr int kDeviceInfoCapacities[] = {1, 2, 16, 256};
constexpr int kEnrolledIdCapacities[] = {0, 1, 10, 1000, 5000};
constexpr int kFingerprintCounts[] = {500, 1000, 1700, 3000};
// The largest image the program's buffers hold, and the longest firmware a call sends here.
constexpr int kMaxImagePixels = 90000;
// Firmware lengths run from 0 to this, since the length is a modulo 4097.
constexpr int kMaxFirmwareBytes = 4096;

// Markers an output holds until the method writes it; a failed call must leave them in place.
constexpr uint8_t kUntouched = 0xEE;
constexpr int kUntouchedValue = -7;

// With the eight image capacities, choice 10 picks index 2, which is 495 pixels.
template <typename T, size_t N>
T Choose(const T (&table)[N], uint16_t choice) {
    return table[choice % N];
}

// Aborting makes the fuzzer keep the input as a crash, with the method and the broken rule on
// stderr.
[[noreturn]] void Broken(const char* method, const char* what) {
    std::fprintf(stderr, "device link broke a limit: %s: %s\n", method, what);
    std::abort();
}

void Expect(bool condition, const char* method, const char* what) {
    if (!condition) {
        Broken(method, what);
    }
}

// A buffer of exactly the bytes the caller promises the method; every byte holds kUntouched until the
// method writes it. Allocated on its own, so that a write one byte past it is caught.
class ExactBuffer {
public:
    // A size of 0 is allowed: nothing is written and Untouched is true.
    explicit ExactBuffer(int size) : m_size(size), m_bytes(new uint8_t[static_cast<size_t>(size)]) {
        std::memset(m_bytes.get(), kUntouched, static_cast<size_t>(size));
    }
    uint8_t* Get() { return m_bytes.get(); }
    int Size() const { return m_size; }
    bool Untouched() const {
        for (int i = 0; i < m_size; ++i) {
            if (m_bytes[static_cast<size_t>(i)] != kUntouched) {
                return false;
            }
        }
        return true;
    }

private:
    int m_size;
    std::unique_ptr<uint8_t[]> m_bytes;
};

// Bytes to send: each shows where it came from.
ExactBuffer Pattern(int size, uint16_t seed) {
    ExactBuffer buffer(size);
    for (int i = 0; i < size; ++i) {
        // Byte i is seed + 13 × i cut to eight bits: seed 250 gives 250, 7, 20.
        buffer.Get()[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return buffer;
}

// Results a method may return: a module's 16-bit result code, COMM_FAILED among them, or one of the
// link's own.
void ExpectResult(int result, const char* method, bool imageRefusal = false) {
    // WHORLIX_FUZZ_SHOW=1 tells what each call of an input returned, for a look at a seed or a crash.
    static const bool show = std::getenv("WHORLIX_FUZZ_SHOW") != nullptr;
    if (show) {
        std::fprintf(stderr, "%s: %d\n", method, result);
    }
    // Any other negative result aborts, and IMAGE_SIZE_REFUSED passes only where the caller asks
    // for it with imageRefusal, as UpImage does.
    Expect((result >= 0 && result <= 0xFFFF) || (imageRefusal && result == IMAGE_SIZE_REFUSED), method,
           "a result that is neither a module code nor the link's own");
}

// Outputs that only a successful call may write.
void ExpectScalarOutputs(int result, bool untouched, const char* method) {
    ExpectResult(result, method);
    // A result of 0 lets any output through; any other result needs the outputs still as they were
    // handed in.
    Expect(result == 0 || untouched, method, "an output written by a call that failed");
}

void UpImage(CCommunication& link, const LinkCall& call) {
    // b chooses the capacity, with 0 and 1 among the choices, and a is the first argument UpImage
    // gets.
    const int capacity = ImageCapacity(call.b);
    ExactBuffer image(capacity);
    int width = kUntouchedValue;
    int height = kUntouchedValue;
    const int result = link.UpImage(static_cast<uint8_t>(call.a), image.Get(), capacity, &width, &height);
    ExpectResult(result, "UpImage", true);
    if (result != 0) {
        Expect(width == kUntouchedValue && height == kUntouchedValue, "UpImage",
               "a size reported by a call that failed");
        // Only a refusal promises an untouched buffer; after other failures only the sizes are
        // checked, and pixels may have been written.
        Expect(result != IMAGE_SIZE_REFUSED || image.Untouched(), "UpImage",
               "pixels taken into a refused buffer");
        return;
    }
    Expect(width >= 0 && width <= 0xFFFF && height >= 0 && height <= 0xFFFF, "UpImage", "size out of range");
    // Widened to 64 bits, because two sizes of up to 65535 can multiply past the range of int.
    Expect(int64_t{width} * height <= capacity, "UpImage", "an image larger than its buffer");
}

void DownImage(CCommunication& link, const LinkCall& call) {
    // Both sides stay below 400, and height is cut so the image fits 90000 pixels: a = 399 and b =
    // 399 give 159201, so height becomes 225 and the image 89775. A width of 0 gives a product of
    // 0, so the division never runs with it.
    const int width = call.a % 400;
    int height = call.b % 400;
    if (width * height > kMaxImagePixels) {
        height = kMaxImagePixels / width;
    }
    ExactBuffer image = Pattern(width * height, call.c);
    ExpectResult(link.DownImage(image.Get(), width, height), "DownImage");
}

void GetDeviceInfo(CCommunication& link, const LinkCall& call) {
    // A capacity of 1 leaves room only for the terminating zero.
    const int capacity = DeviceInfoCapacity(call.b);
    ExactBuffer text(capacity);
    const int result = link.GetDeviceInfo(reinterpret_cast<char*>(text.Get()), capacity);
    ExpectScalarOutputs(result, text.Untouched(), "GetDeviceInfo");
    if (result == 0) {
        // A successful call must leave a zero byte inside the buffer, so the text can be read as a
        // C string.
        Expect(std::memchr(text.Get(), 0, static_cast<size_t>(capacity)) != nullptr, "GetDeviceInfo",
               "an information text that does not end within its buffer");
    }
}

void GetEnrolledIdList(CCommunication& link, const LinkCall& call) {
    // The fingerprint count is set on the link itself from a, and the IDs returned are checked
    // against it.
    link.m_nFpCount = FingerprintCount(call.a);
    const int capacity = EnrolledIdCapacity(call.b);
    std::unique_ptr<int[]> ids(new int[static_cast<size_t>(capacity)]);
    for (int i = 0; i < capacity; ++i) {
        ids[static_cast<size_t>(i)] = kUntouchedValue;
    }
    int count = kUntouchedValue;
    const int result = link.GetEnrolledIdList(&count, ids.get(), capacity);
    ExpectScalarOutputs(result, count == kUntouchedValue, "GetEnrolledIdList");
    if (result != 0) {
        for (int i = 0; i < capacity; ++i) {
            Expect(ids[static_cast<size_t>(i)] == kUntouchedValue, "GetEnrolledIdList",
                   "IDs written by a call that failed");
        }
        return;
    }
    // On success the count fits the array, and the IDs rise strictly, each from 1 to the
    // fingerprint count.
    Expect(count >= 0 && count <= capacity, "GetEnrolledIdList", "a count beyond the array");
    for (int i = 0; i < count; ++i) {
        const int id = ids[static_cast<size_t>(i)];
        Expect(id >= 1 && id <= link.m_nFpCount, "GetEnrolledIdList",
               "an ID outside 1 to the fingerprint count");
        Expect(i == 0 || id > ids[static_cast<size_t>(i - 1)], "GetEnrolledIdList", "IDs not ascending");
    }
}

// A method that receives a fixed number of bytes into the caller's buffer.
template <typename Method>
void Receive(const char* name, int size, Method method) {
    // The buffer has exactly size bytes, so a longer write is caught, and a failed call must leave
    // every byte at kUntouched.
    ExactBuffer out(size);
    const int result = method(out.Get());
    ExpectScalarOutputs(result, out.Untouched(), name);
}

}  // namespace

LinkCall ReadLinkCall(FuzzInput& input) {
    LinkCall call;
    // Once the input is spent, every field reads 0, which gives method 0 with zero arguments.
    call.method = input.Byte();
    call.a = input.Word();
    call.b = input.Word();
    call.c = input.Word();
    return call;
}

void WriteLinkCall(const LinkCall& call, uint8_t* out) {
    // The same seven-byte layout ReadLinkCall reads, so out must hold at least seven bytes.
    out[0] = call.method;
    PutU16(out + 1, call.a);
    PutU16(out + 3, call.b);
    PutU16(out + 5, call.c);
}

int ImageCapacity(uint16_t choice) {
    return Choose(kImageCapacities, choice);
}

int DeviceInfoCapacity(uint16_t choice) {
    return Choose(kDeviceInfoCapacities, choice);
}

int EnrolledIdCapacity(uint16_t choice) {
    return Choose(kEnrolledIdCapacities, choice);
}

int FingerprintCount(uint16_t choice) {
    return Choose(kFingerprintCounts, choice);
}

void RunLinkCall(CCommunication& link, const LinkCall& call) {
    const int a = call.a;
    const int b = call.b;
    const int c = call.c;
    // Any method byte picks a method, because it is taken modulo LINK_METHOD_COUNT.
    switch (static_cast<LinkMethod>(call.method % LINK_METHOD_COUNT)) {
        case LINK_TEST_CONNECTION:
            ExpectResult(link.TestConnection(), "TestConnection");
            break;
        case LINK_SET_PARAM:
            // The 32-bit value has b in its low half and c in its high half: b = 0x1234 and c = 1
            // give 0x11234.
            ExpectResult(link.SetParam(static_cast<uint8_t>(a), static_cast<uint32_t>(b) | uint32_t(c) << 16),
                         "SetParam");
            break;
        case LINK_GET_PARAM: {
            // A marker the value must keep when GetParam fails.
            uint32_t value = 0xDEADBEEF;
            const int result = link.GetParam(static_cast<uint8_t>(a), &value);
            ExpectScalarOutputs(result, value == 0xDEADBEEF, "GetParam");
            break;
        }
        case LINK_GET_DEVICE_INFO:
            GetDeviceInfo(link, call);
            break;
        case LINK_SET_MODULE_SN:
            // The temporary pattern lives to the end of the statement, so its buffer outlasts the
            // call.
            ExpectResult(link.SetModuleSN(Pattern(MODULE_SN_SIZE, call.c).Get()), "SetModuleSN");
            break;
        case LINK_GET_MODULE_SN:
            Receive("GetModuleSN", MODULE_SN_SIZE, [&](uint8_t* out) { return link.GetModuleSN(out); });
            break;
        case LINK_ENTER_STANDBY:
            ExpectResult(link.EnterStandby(), "EnterStandby");
            break;
        case LINK_UPGRADE_FIRMWARE: {
            // a % 4097 gives a length from 0 to 4096 bytes, filled from seed c.
            ExactBuffer firmware = Pattern(a % (kMaxFirmwareBytes + 1), call.c);
            ExpectResult(link.UpgradeFirmware(firmware.Get(), static_cast<uint32_t>(firmware.Size())),
                         "UpgradeFirmware");
            break;
        }
        case LINK_CAPTURE_IMAGE:
            ExpectResult(link.CaptureImage(), "CaptureImage");
            break;
        case LINK_IS_PRESS_FINGER: {
            uint8_t pressed = kUntouched;
            const int result = link.IsPressFinger(&pressed);
            ExpectScalarOutputs(result, pressed == kUntouched, "IsPressFinger");
            break;
        }
        case LINK_UP_IMAGE:
            UpImage(link, call);
            break;
        case LINK_DOWN_IMAGE:
            DownImage(link, call);
            break;
        case LINK_SWITCH_SENSOR:
            ExpectResult(link.SwitchSensor(a), "SwitchSensor");
            break;
        case LINK_ADJUST_SENSOR:
            ExpectResult(link.AdjustSensor(), "AdjustSensor");
            break;
        case LINK_STORE_TEMPLATE: {
            int duplicate = kUntouchedValue;
            const int result = link.StoreTemplate(a, b, &duplicate);
            ExpectResult(result, "StoreTemplate");
            // The duplicate ID may be written only together with ERR_DUPLICATION_ID.
            Expect(result == ERR_DUPLICATION_ID || duplicate == kUntouchedValue, "StoreTemplate",
                   "a duplicate ID written without result 24");
            break;
        }
        case LINK_LOAD_TEMPLATE:
            ExpectResult(link.LoadTemplate(a, b), "LoadTemplate");
            break;
        case LINK_UP_TEMPLATE:
            Receive("UpTemplate", TEMPLATE_SIZE, [&](uint8_t* out) { return link.UpTemplate(b, out); });
            break;
        case LINK_DOWN_TEMPLATE:
            ExpectResult(link.DownTemplate(b, Pattern(TEMPLATE_SIZE, call.c).Get()), "DownTemplate");
            break;
        case LINK_DELETE_ID:
            ExpectResult(link.DeleteId(a, b), "DeleteId");
            break;
        case LINK_GET_EMPTY_ID: {
            int id = kUntouchedValue;
            const int result = link.GetEmptyId(a, b, &id);
            ExpectScalarOutputs(result, id == kUntouchedValue, "GetEmptyId");
            break;
        }
        case LINK_GET_STATUS: {
            int status = kUntouchedValue;
            const int result = link.GetStatus(a, &status);
            ExpectScalarOutputs(result, status == kUntouchedValue, "GetStatus");
            // A successful status must fit in one byte.
            Expect(result != 0 || (status >= 0 && status <= 0xFF), "GetStatus", "a status wider than a byte");
            break;
        }
        case LINK_GET_BROKEN_ID: {
            int count = kUntouchedValue;
            int first = kUntouchedValue;
            const int result = link.GetBrokenId(a, b, &count, &first);
            ExpectScalarOutputs(result, count == kUntouchedValue && first == kUntouchedValue, "GetBrokenId");
            break;
        }
        case LINK_GET_USER_COUNT: {
            int count = kUntouchedValue;
            const int result = link.GetUserCount(a, b, &count);
            ExpectScalarOutputs(result, count == kUntouchedValue, "GetUserCount");
            break;
        }
        case LINK_GET_ENROLLED_ID_LIST:
            GetEnrolledIdList(link, call);
            break;
        case LINK_GENERATE:
            ExpectResult(link.Generate(a), "Generate");
            break;
        case LINK_MERGE:
            ExpectResult(link.Merge(a, b), "Merge");
            break;
        case LINK_MATCH: {
            uint8_t value = kUntouched;
            const int result = link.Match(a, b, &value);
            ExpectScalarOutputs(result, value == kUntouched, "Match");
            break;
        }
        case LINK_IDENTIFY: {
            int id = kUntouchedValue;
            int learn = kUntouchedValue;
            const int result = link.Identify(a, b, c, &id, &learn);
            ExpectScalarOutputs(result, id == kUntouchedValue && learn == kUntouchedValue, "Identify");
            break;
        }
        case LINK_VERIFY: {
            // The learn result comes with every answer, whatever its result code.
            int learn = kUntouchedValue;
            ExpectResult(link.Verify(a, b, &learn), "Verify");
            break;
        }
        case LINK_ENTER_IAP_MODE:
            ExpectResult(link.EnterIapMode(), "EnterIapMode");
            break;
        case LINK_SET_ID_NOTE:
            ExpectResult(link.SetIdNote(a, Pattern(ID_NOTE_SIZE, call.c).Get()), "SetIdNote");
            break;
        case LINK_GET_ID_NOTE:
            Receive("GetIdNote", ID_NOTE_SIZE, [&](uint8_t* out) { return link.GetIdNote(a, out); });
            break;
        case LINK_METHOD_COUNT:
            break;
    }
    // Whatever the call did, the link's packet length must stay between 0 and PACKET_BUFFER_SIZE.
    const int32_t length = link.State().m_packetLength;
    Expect(length >= 0 && length <= PACKET_BUFFER_SIZE, "packet layer",
           "a packet length beyond the packet buffer");
}
