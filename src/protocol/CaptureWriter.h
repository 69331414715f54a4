#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RegularFile.h"
#include "protocol/Pcapng.h"

// Writes one capture file (docs/capture-format.md): one section, an interface for each link added, and one
// block per record, from any number of links and threads at once.
//
// The file stays readable whenever the program stops: Open writes the section header to a new file beside
// the target and renames it into place, so the target never holds less than a whole header; from then on
// each block (with its link's interface before the first of its records) is appended with one write() of
// the whole block. A program killed between two writes leaves whole blocks; one killed inside a write
// leaves a block cut short at the end, which readers pass over (ParseCapture keeps the whole blocks before
// it). A write that fails (a full disk) does not reach the caller: the writer stops writing and Close
// tells why.
class CaptureWriter {
public:
    // With leaveOutPayloads, template and image payloads are written as zeros (CapturePrivacy.h).
    explicit CaptureWriter(bool leaveOutPayloads = false) : m_leaveOut(leaveOutPayloads) {}
    ~CaptureWriter() = default;
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Puts a capture with its section header at the path. A target that exists must be a regular file (a
    // pipe, a device or a folder is refused, and nothing is written); it is replaced. False with the reason.
    bool Open(const std::string& path, std::string& failure);
    bool IsOpen() const { return m_fd.IsOpen(); }
    const std::string& Path() const { return m_path; }
    bool LeavesOutPayloads() const { return m_leaveOut; }

    // A link of the capture; its interface block goes out before its first record. The number to give to
    // Write.
    uint32_t AddInterface(const CaptureInterface& interface);
    // Appends one record of the link AddInterface numbered (its interfaceId is set here), its payload left
    // out when the writer was made so.
    void Write(uint32_t link, CaptureRecord record);

    // Notes events of a link that never reached the capture (its observers' queue was full), so that Close
    // does not call the capture whole.
    void NoteMissed(uint64_t events);

    // Ends the file. False when anything could not be written, or events were missed, with why ("No space
    // left on device").
    bool Close(std::string& failure);

private:
    struct Link {
        CaptureInterface interface;
        bool written = false;
        uint32_t fileId = 0;  // its number among the interfaces in the file, once written
    };
    bool Append(const std::vector<uint8_t>& bytes);

    const bool m_leaveOut;
    std::mutex m_mutex;
    std::string m_path;
    FileDescriptor m_fd;
    std::vector<Link> m_links;
    uint32_t m_interfacesWritten = 0;
    int m_error = 0;  // errno of the first write that failed
    uint64_t m_missed = 0;
};

// The program named in the section header of the captures it writes: "Whorlix 2.9".
std::string CaptureApplicationName();

// "whorlix serial 115200 baud, device ID 1" or "whorlix USB, device ID 1", with the speed for a serial
// link, named by the port as the user gave it.
CaptureInterface CaptureInterfaceFor(const std::string& port, bool usb, uint32_t baud, int deviceId);
