// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "whorlix/Export.h"
#include "whorlix/Result.h"

/// @file
/// One fingerprint module, over a serial line or USB, and every operation on it.

namespace whorlix {

class Simulator;

/// How the module is reached.
enum class Transport {
    Serial,  ///< a serial line: a device path (/dev/ttyUSB0) or COMn (COM1 is /dev/ttyS0)
    Usb,     ///< the module's USB drive, which takes vendor SCSI commands
};

/// Where the module is and how to speak to it.
struct OpenOptions {
    Transport transport = Transport::Serial;
    /// Serial: the port. USB: the drive's node (/dev/sg2, see ListUsbDrives()); empty for the first module
    /// found on any drive.
    std::string port;
    /// Serial: the line rate the module is set to, 9600 to 921600.
    uint32_t baud = 115200;
    /// The device ID the packets are addressed to (0 reaches any module).
    uint8_t deviceId = 1;
    /// The highest template ID; 0 asks the module (one or two exchanges when the module is opened).
    int capacity = 0;
    /// A simulated module to reach instead of a port (then the transport picks its serial line or drive).
    /// It must outlive the module.
    const Simulator* simulator = nullptr;
    /// Called while opening waits on the module's drive, every 20 ms or so; returning true gives up (see
    /// Module::SetInterruptCheck, which it becomes once the module is open). A wait for an answer on the
    /// serial line does not call it: that wait ends at its time-out, or at once on Cancel().
    std::function<bool()> interruptCheck;
};

/// What an operation tells while it runs. Both are called on the thread running the operation; either may
/// be empty.
struct Events {
    /// The user has something to do ("Input your finger", "Release your finger").
    std::function<void(const std::string& text)> prompt;
    /// Work done so far: done of total steps, and what is being done. Told by backups, restores, the
    /// firmware and images over the serial line.
    std::function<void(int64_t done, int64_t total, const std::string& text)> progress;
};

/// What the module says of itself.
struct DeviceInfo {
    std::string info;          ///< its information text
    std::string serialNumber;  ///< its serial number, as text
};

/// The module's parameters, by the numbers SetParameter takes.
enum class Parameter {
    DeviceId = 0,          ///< 1 to 255
    SecurityLevel = 1,     ///< 1 to 5
    DuplicationCheck = 2,  ///< 0 or 1
    BaudRate = 3,          ///< 1 to 8: 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600
    AutoLearn = 4,         ///< 0 or 1
};

/// The module's parameters as it reports them.
struct Parameters {
    uint32_t deviceId = 0;
    uint32_t securityLevel = 0;
    uint32_t duplicationCheck = 0;
    uint32_t baudRate = 0;  ///< the rate's number, 1 to 8
    uint32_t autoLearn = 0;
    uint32_t baud = 0;  ///< the line rate in bits/s that baudRate stands for; 0 for a number outside 1 to 8
};

/// A finger matched against the database.
struct Match {
    int id = 0;       ///< the ID whose template matched
    int learn = 0;    ///< the module's learn result
    int matchMs = 0;  ///< from the capture's template to the module's answer
};

/// A finger image: grey pixels, top row first, rows without padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

/// A template as the module keeps it (TemplateSize() bytes).
using Template = std::vector<uint8_t>;

/// The bytes of one template.
WHORLIX_API size_t TemplateSize();

/// The most captures of a finger Module::Enroll takes (3), which it makes unless told fewer.
WHORLIX_API int EnrollMostCaptures();

/// A backup written by Module::Backup.
struct BackupSummary {
    std::string path;   ///< the file written: the target, or the target + ".partial" for a run cut short
    int templates = 0;  ///< templates in the file
    int unread = 0;     ///< IDs the module listed but whose template it refused
    bool complete = false;
};

/// What to do with an ID of a backup that the module holds already.
enum class RestorePolicy { Refuse, Skip, Overwrite };

struct RestoreOptions {
    RestorePolicy policy = RestorePolicy::Refuse;
    bool clean = false;    ///< delete every template of the module first
    bool partial = false;  ///< take a backup marked incomplete
};

struct RestoreSummary {
    int written = 0;  ///< stored and read back equal
    int skipped = 0;  ///< held by the module already (RestorePolicy::Skip)
};

/// One module. Open() connects; the destructor closes. Operations run on the calling thread and return
/// when the module has answered, each within the protocol's time-outs; one thread at a time runs them
/// (a second gets ErrorKind::Busy). Different modules share nothing and may be driven from as many threads
/// at once. Prompts and progress are called on the thread running the operation.
class WHORLIX_API Module {
public:
    /// Opens the port or drive and, unless the capacity is given, asks the module for its capacity.
    static Result<Module> Open(const OpenOptions& options);

    Module(Module&&) noexcept;
    Module& operator=(Module&&) noexcept;
    ~Module();

    /// Closes the port or drive; every operation then fails with ErrorKind::NotOpen. Switches the sensor
    /// off first when an operation left it on.
    void Close();
    bool IsOpen() const;
    /// The highest template ID of the module.
    int Capacity() const;

    /// Ends the operation running now, or the next one to start, as ErrorKind::Stopped, within 100 ms:
    /// the module's sensor is switched off. Safe from any thread and from a signal handler.
    void Cancel();
    /// Called every 20 ms or so while an operation waits on the module's drive or for a finger (on its
    /// thread); returning true cancels the operation. For a host language that sees its own interrupts only
    /// now and then. A wait for an answer on the serial line does not call it: that wait ends at its
    /// time-out (at most seconds), or at once on Cancel().
    void SetInterruptCheck(std::function<bool()> check);

    /// Whether the module answers.
    Status TestConnection();
    Result<DeviceInfo> ReadDeviceInfo();
    /// Sets the serial number (16 bytes at most).
    Status WriteSerialNumber(const std::string& serialNumber);
    Result<Parameters> ReadParameters();
    /// Sets one parameter. A new baud rate is followed: the port opens again at that rate.
    Status SetParameter(Parameter parameter, uint32_t value);

    /// Captures a finger (captures times, 1 to EnrollMostCaptures()) and stores its template under the ID.
    Status Enroll(int id, const Events& events = {}, int captures = EnrollMostCaptures());
    /// Captures a finger and compares it with the ID's template.
    Result<Match> Verify(int id, const Events& events = {});
    /// Captures a finger and looks for it among every template.
    Result<Match> Identify(const Events& events = {});
    /// Captures finger after finger and looks for each among every template, until onCycle ends the loop,
    /// Cancel() or the interrupt check stops it, or the link fails. Each finger's answer goes to onCycle:
    /// its Match, or its error: ErrorKind::Refused when the module finds no template of it or can make none
    /// of the capture (a short pause then follows, so that the user sees why). onCycle is called on the
    /// thread running the loop while the module is held by it (another operation gets ErrorKind::Busy), and
    /// returns whether to go on. Succeeds when onCycle ended the loop; else the error that ended it.
    Status IdentifyLoop(const std::function<bool(const Result<Match>& cycle)>& onCycle,
                        const Events& events = {});
    /// Looks for a template among every template of the module.
    Result<Match> IdentifyTemplate(const Template& bytes);
    /// Whether a finger lies on the sensor now.
    Result<bool> IsFingerPressed();
    /// Captures a finger and brings its image over.
    Result<Image> CaptureImage(const Events& events = {});

    Result<int> CountTemplates();
    /// The IDs that hold a template, ascending.
    Result<std::vector<int>> ListTemplates();
    Result<bool> IsEnrolled(int id);
    /// The first ID that holds no template.
    Result<int> FindEmptyId();
    Result<Template> ReadTemplate(int id);
    Status WriteTemplate(int id, const Template& bytes);
    Status Delete(int id);
    Status DeleteRange(int first, int last);
    Status DeleteAll();

    /// Writes every template and what the module says of itself to a backup file (SQLite).
    Result<BackupSummary> Backup(const std::string& path, const Events& events = {});
    /// Writes a backup file's templates to the module and reads each one back.
    Result<RestoreSummary> Restore(const std::string& path, const RestoreOptions& options = {},
                                   const Events& events = {});

    /// Has the module adjust its sensor, which must be left free (this may take many seconds).
    Status AdjustSensor(const Events& events = {});
    Status EnterStandby();
    /// Sends a firmware image file; over the serial line its progress goes to the events.
    Status UpgradeFirmware(const std::string& path, const Events& events = {});

    struct State;

private:
    explicit Module(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace whorlix
