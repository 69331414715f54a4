#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/ScsiBackend.h"

// How the drive ends one SCSI request, as the low bits of a record's flag byte name it.
enum ScsiAnswerKind : uint8_t {
    // Data in: the record's bytes (at most the count asked for) go to the host, and the drive reports
    // the record's length as the count moved: fewer than asked, as many, or more. Data out: the drive
    // reports the record's count as taken (SCSI_ALL_TAKEN for all of it).
    SCSI_ANSWER_DATA,
    // The request never reached the drive or did not end, as on a drive that was pulled out.
    SCSI_ANSWER_NOT_COMPLETED,
    // The request ends with a status other than GOOD: CHECK CONDITION, or the record's first byte when it
    // has one and that is not 0.
    SCSI_ANSWER_STATUS,
    // Data in: every byte asked for is the filler 0xAF, as from a module with nothing ready.
    SCSI_ANSWER_FILLER,
    // Data in: the record's bytes go to the host, yet the drive claims to have moved all it was asked.
    SCSI_ANSWER_CLAIM_ALL,
    SCSI_ANSWER_KIND_COUNT
};
// Set in the flag byte: the drive puts the right checksum into the packet it hands over (a response
// packet, or the body of a data packet whose head went out before).
constexpr uint8_t SCSI_ANSWER_REPAIR = 0x80;
// A data-out record's count for "all of it".
constexpr uint16_t SCSI_ALL_TAKEN = 0xFFFF;

// The outcomes of the SCSI requests of one fuzz input, in the order the host issues them, whichever drive
// it issues them to. A data-in request takes a record of a flag byte, a 16-bit length and that many bytes;
// a data-out request a flag byte and a 16-bit count, since the host's own bytes are not looked at. When
// the records run out, every request fails as not completed.
class ScsiScript {
public:
    explicit ScsiScript(FuzzInput input) : m_input(input) {}
    ScsiOutcome Answer(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count);

private:
    FuzzInput m_input;
    // The head of the last data packet handed over, for the checksum of its body.
    uint8_t m_head[8] = {};
};

// One drive of the script: every request it gets is answered by the next record.
class ScriptedScsiDrive : public ScsiBackend {
public:
    explicit ScriptedScsiDrive(std::shared_ptr<ScsiScript> script) : m_script(std::move(script)) {}
    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override;

private:
    std::shared_ptr<ScsiScript> m_script;
};

// The drives discovery finds: each can be opened or not, and every one that opens plays the same script.
class ScriptedDriveSource : public ScsiDriveSource {
public:
    ScriptedDriveSource(std::vector<bool> opens, std::shared_ptr<ScsiScript> script)
        : m_opens(std::move(opens)), m_script(std::move(script)) {}
    std::vector<std::string> ListDrives() override;
    UsbHandle OpenDrive(const std::string& name) override;

private:
    std::vector<bool> m_opens;
    std::shared_ptr<ScsiScript> m_script;
};
