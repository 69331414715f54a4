#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "operations/Cancel.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"
#include "protocol/Commands.h"

class CCommunication;

// Templates between the module and the PC: one out, one in, a folder of template files, and the files.

using TemplateBytes = std::array<uint8_t, TEMPLATE_SIZE>;

struct TemplateUpOutcome : Outcome {
    TemplateBytes bytes{};  // whole when the outcome is a success
};

// Loads the ID's template into RAM buffer 0 and brings it over.
TemplateUpOutcome UpTemplate(CCommunication& link, int id);

struct TemplateDownOutcome : Outcome {
    int duplicateId = 0;  // the ID that holds the finger already, when the module refused it as a duplicate
};

// Sends the template into RAM buffer 0 and stores it under the ID.
TemplateDownOutcome DownTemplate(CCommunication& link, const uint8_t* bytes, int id);

struct TemplateBatchOutcome : Outcome {
    bool started = false;  // the module's duplication check was read: the batch ran
    int stored = 0;
    int firstId = 0;  // the IDs stored under, when any
    int lastId = 0;
    std::vector<std::string> skipped;  // files that do not hold a template's bytes
    // The duplication check could not be put back to savedCheck: the result of that command.
    bool checkRestored = true;
    uint32_t savedCheck = 0;
    int restoreResult = 0;
};

// Stores the template files under IDs from firstId on, with the module's duplication check off for the run
// and put back on every way out. It ends when the files run out, a command fails, a stop is asked for
// (before each file and after each store) or the capacity is reached. Each store is reported as progress,
// with the text "Downloaded Template Count : N", which is also the text of the outcome when it runs through.
TemplateBatchOutcome StoreTemplateFiles(CCommunication& link, const std::vector<std::string>& files,
                                        int firstId, OperationSink& sink, const CancelToken& cancel);

enum class TemplateFileRead { Read, Unopenable, WrongSize };

struct TemplateFile {
    TemplateFileRead read = TemplateFileRead::Unopenable;
    TemplateBytes bytes{};
    int systemError = 0;  // errno when the file could not be opened or read
    int64_t size = 0;     // bytes it holds, TEMPLATE_SIZE + 1 standing for more
};

// Reads a template file, which holds exactly a template's bytes: a file of any other size is refused.
TemplateFile ReadTemplateFile(const std::string& path);

// Why a template file was refused: "not a template file: it holds 100 bytes, a template 498", or the
// system's reason it could not be opened (empty when there is none).
std::string TemplateFileReason(const TemplateFile& file);
