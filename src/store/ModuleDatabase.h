#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "protocol/Commands.h"
#include "store/Backup.h"

class CCommunication;

// The module's template database as the backup operations see it, one module command or two at a time.
// Results are those of the device link: 0, the module's code or COMM_FAILED.

// Ends an operation that was asked to stop; never a module result code (a 16-bit word) nor COMM_FAILED.
constexpr int DATABASE_STOPPED = -2;

// What ended an operation: DATABASE_STOPPED for an exchange that a stop cut short (the link failed as
// stopped), otherwise the result as it is.
int StoppedOr(const CCommunication& link, int result);

// The RAM buffer the operations move templates through.
constexpr int DATABASE_RAM_BUFFER = 0;

// The enrolled IDs from 1 to the capacity, ascending. The current edition's module lists them in one
// command; the earlier edition's is asked the status of each ID, which reports progress as it goes and can
// be stopped (DATABASE_STOPPED).
int ReadEnrolledIds(CCommunication& link, int capacity, BackupEdition edition, const BackupProgress& progress,
                    std::vector<int>& ids);

// The template stored under the ID, through the RAM buffer.
int ReadTemplate(CCommunication& link, int id, std::array<uint8_t, TEMPLATE_SIZE>& bytes);

// Stores the template under the ID, through the RAM buffer. With replace, the template the ID holds is
// deleted once the new one has reached the module, just before it is stored.
int WriteTemplate(CCommunication& link, int id, const std::array<uint8_t, TEMPLATE_SIZE>& bytes,
                  bool replace);

// The module's duplication check switched off while templates are written, so that it does not refuse them
// as duplicates of each other, and put back to what it was on every path: by Restore, or at the end.
class DuplicateCheckOff {
public:
    explicit DuplicateCheckOff(CCommunication& link) : m_link(link) {}
    ~DuplicateCheckOff() { Restore(); }
    DuplicateCheckOff(const DuplicateCheckOff&) = delete;
    DuplicateCheckOff& operator=(const DuplicateCheckOff&) = delete;

    // Reads the setting, then switches it off. When the read fails nothing was changed; when the switch
    // fails the setting is put back at once.
    int Begin();
    // Puts the setting back if it was changed, once; the result of that command, 0 when there was nothing
    // to do.
    int Restore();
    // True once the setting was read, and so switched off for a while.
    bool WasRead() const { return m_read; }
    // True unless the setting was switched off and could not be put back.
    bool IsRestored() const { return !m_read || m_restored; }
    // The module's own setting, as read by Begin.
    uint32_t SavedSetting() const { return m_saved; }

private:
    CCommunication& m_link;
    uint32_t m_saved = 0;
    bool m_read = false;
    bool m_changed = false;
    bool m_restored = false;
};
