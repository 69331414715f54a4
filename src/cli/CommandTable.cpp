/*
 * Describes the command line as data: the global options, then every command with its usage,
 * summary, help, options, positional arguments, edition and the function that runs it. Small
 * builders fill CliOption with designated initializers, so any field a builder leaves out keeps
 * the struct's default. The accessors below hand out the two tables and find a command by its full
 * name or a group's commands by their first word. They also derive an option's key and its shown
 * names from its comma-separated names. CheckOptionValue judges one value by the option's kind and
 * bound and returns the refusal text, or an empty string.
 */
#include "cli/CommandTable.h"

#include <algorithm>
#include <string>

#include "cli/Commands.h"
#include "cli/GlobalOptions.h"
#include "cli/NumberText.h"
#include "operations/Texts.h"

namespace {

using E = CommandEdition;

// A flag carries no value, so value is empty. The parser adds it with add_flag and refuses a value
// given to it, and Collect records it with an empty value and its count.
CliOption Flag(const char* names, const char* help) {
    return {.names = names, .kind = OptionKind::Flag, .value = "", .help = help};
}

// A text option built here has no refusal, so CheckedWhileParsing leaves it unchecked and even an
// empty value is taken. Only entries that set refusal themselves, such as --port and --drive,
// refuse an empty value.
CliOption Text(const char* names, const char* value, const char* help) {
    return {.names = names, .kind = OptionKind::Text, .value = value, .help = help};
}

// --id N: a user ID, 1 to the capacity.
CliOption Id(const char* help) {
    // No low, high or refusal is set. With the UserId bound, CheckOptionValue passes the value,
    // and CheckUserIds checks it after parsing, once --capacity and --legacy have fixed the
    // highest ID through UserIdBound.
    return {.names = "--id",
            .kind = OptionKind::Number,
            .value = "N",
            .help = help,
            .bound = NumberBound::UserId};
}

// -o and --output name one option. LongName makes --output the key its value is kept under, so a
// command reads it the same way whichever name was typed.
CliOption Output(const char* value, const char* help) {
    return Text("-o,--output", value, help);
}

// Where a station's records are kept.
CliOption Records() {
    // Each call builds a fresh option; station run, station report and station export all take it
    // from here, so the three share one name, value text and help.
    return Text("--records", "FILE|URL",
                "the records: a SQLite file (default in the user's data folder) or postgresql://...");
}

// Only the global --device-id passes an environment name; clone's --from-device-id and
// --to-device-id leave it null.
CliOption DeviceId(const char* names, const char* help, const char* environment = nullptr) {
    // Built once, on the first call, and kept static: each option holds only the const char* from
    // c_str(), which stays valid because the string lives to the end of the program and is never
    // changed.
    static const std::string refusal = DeviceIdRangeText();
    // For a Range bound, CheckOptionValue uses low, high and refusal: a value outside
    // DEVICE_ID_LOWEST to DEVICE_ID_HIGHEST gets the text built above.
    return {.names = names,
            .kind = OptionKind::Number,
            .value = "N",
            .help = help,
            .low = texts::DEVICE_ID_LOWEST,
            .high = texts::DEVICE_ID_HIGHEST,
            .refusal = refusal.c_str(),
            .environment = environment};
}

CliOption BaudRate(const char* names, const char* value, const char* help,
                   const char* environment = nullptr) {
    // No low or high is set: the BaudRate bound checks the value against the line rates
    // BaudIndexOf knows, and a refused value is answered with BaudRateList. Only the global --baud
    // passes an environment name.
    return {.names = names,
            .kind = OptionKind::Number,
            .value = value,
            .help = help,
            .bound = NumberBound::BaudRate,
            .environment = environment};
}

// restore's options, which clone takes too.
std::vector<CliOption> RestoreOptions() {
    // Returned by value, so restore and clone each keep their own copies in the table. The value
    // text of --policy is also its list of accepted words, which CheckOptionValue splits at the
    // bars.
    return {{.names = "--policy",
             .kind = OptionKind::Choice,
             .value = "refuse|skip|overwrite",
             .help = "what becomes of an ID the module holds already (default refuse)"},
            Flag("--clean", "delete every template first"),
            Flag("--yes", "--clean without asking"),
            Flag("--partial", "take an incomplete backup")};
}

std::vector<CliOption> CloneOptions() {
    // The options for each side come first. --from-baud and --to-baud are checked as line rates
    // while parsing, like the global --baud, while --from and --to, having no refusal, take any
    // text.
    std::vector<CliOption> options = {
        Text("--from", "MODULE", "the module copied: a serial port, usb or usb:Simulator"),
        Text("--to", "MODULE", "the module written"),
        BaudRate("--from-baud", "R", "the line rate of --from when it is not the global one"),
        BaudRate("--to-baud", "R", "the line rate of --to"),
        DeviceId("--from-device-id", "the device ID of --from when it is not the global one"),
        DeviceId("--to-device-id", "the device ID of --to"),
    };
    // Restore's options follow as copies, so clone takes --policy, --clean, --yes and --partial
    // with the same checks.
    for (CliOption& option : RestoreOptions()) {
        options.push_back(option);
    }
    return options;
}

// A global option that is not repeatable keeps its last value when given twice. --port is
// repeatable, so every --port given is kept for station run. HelpOption finds the help entry by
// its kind and falls back to the last entry, so the help entry stays last. --capacity, with its
// Capacity bound, is not checked while it is parsed. --json, --quiet and --version are read by
// their long names after parsing.
const std::vector<CliOption> kGlobalOptions = {
    {.names = "--port",
     .kind = OptionKind::Text,
     .value = "PATH|COMn|Simulator",
     .help = "serial port: a device path, COM1 to COM16 (/dev/ttyS0 to /dev/ttyS15),\n"
             "or Simulator for the built-in simulated module; station run takes it\n"
             "repeated, one module on each",
     .refusal = "give a device path, COMn or Simulator",
     .environment = "WHORLIX_PORT",
     .repeatable = true},
    Flag("--usb", "find the module among the drives (with --port Simulator: the\nsimulated drive)"),
    BaudRate("--baud", "N",
             "line rate: 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600\n(default 115200)",
             "WHORLIX_BAUD"),
    DeviceId("--device-id", "the module's device ID, 0 to 255 (default 0)", "WHORLIX_DEVICE_ID"),
    Flag("--legacy", "an earlier-edition module: its command set, device ID 0"),
    {.names = "--capacity",
     .kind = OptionKind::Number,
     .value = "N",
     .help = "the highest user ID: 500, 1000, 1700, 2000 or 3000 (earlier edition\n"
             "1700, 2000 or 3000); without it, the module's own, found when a\n"
             "command needs it (the initial 500 or 2000 when the module tells none)",
     .bound = NumberBound::Capacity},
    Flag("--json", "one JSON object per result on stdout (keys below)"),
    Flag("--trace", "every packet on stderr: time, direction, command, IDs, length,\nresult, hex"),
    Text("--capture", "FILE.pcapng",
         "write every packet and transfer of the run to FILE.pcapng (Wireshark);\n"
         "a capture holds templates and finger images"),
    Flag("--capture-private", "with --capture: template and image bytes written as zeros"),
    Flag("-q,--quiet", "no prompts, no progress, no confirmations; values and failures stay"),
    Flag("--version", "print the version"),
    {.names = "-h,--help",
     .kind = OptionKind::Help,
     .value = "",
     .help = "this text; COMMAND --help for a command's own"},
};

// Each entry gives, in order, the name, the usage line, the one-line summary, the help, the
// options, the positional arguments (each a name and whether it is required), the edition and the
// function run. A name with a space belongs to the group named by its first word: AddCommands adds
// that group once, at its first command, and adds each command under it by the word after the
// space. With --legacy, Conflict refuses a CurrentOnly command; without it, an EarlierOnly one.
const std::vector<CliCommand> kCommands = {
    {"ports",
     "",
     "the serial ports present and the module drives found over USB",
     "Lists the serial devices present (COM ports that have a UART, USB adapters and modems) with their\n"
     "names under /dev/serial/by-id and, where the system knows it, the USB adapter's maker and product;\n"
     "then the drives at which a module answers over USB (as Connect with Usb ticked finds them, for the\n"
     "device ID of --device-id), and the built-in simulator. Sends nothing to a serial port.\n"
     "JSON: \"serial\" [{\"path\", \"com\", \"by_id\" [...], \"description\"}], \"usb\" [drive names],\n"
     "\"simulator\".",
     {},
     {},
     E::Both,
     RunPorts},
    {"udev-rule",
     "[--drive NAME]",
     "print the udev rule that gives the desktop user the module's drive",
     "Prints a udev rule for the module plugged in: the user at the desktop gets its drive's SCSI generic\n"
     "node (TAG+=\"uaccess\"), and ModemManager leaves the module, and the serial adapter of --port, alone\n"
     "(ENV{ID_MM_DEVICE_IGNORE}=\"1\"). Each device is named by its USB vendor and product IDs from sysfs.\n"
     "The drive is the one at which a module answers to --device-id, as --usb finds it; as long as your\n"
     "user cannot open the drives, name it with --drive (sdb), or run the command as root. What the rule\n"
     "is for goes to stderr. Save the rule as /etc/udev/rules.d/70-whorlix.rules and run\n"
     "'sudo udevadm control --reload && sudo udevadm trigger'.\n"
     "JSON: \"rule\", \"file\", \"found\" [...].",
     {Text("--drive", "NAME", "the module's drive (sdb), where the drives cannot be opened yet")},
     {},
     E::Both,
     RunUdevRule},
    {"test",
     "",
     "run the connection test",
     "Sends the connection test. Exit 0 when the module answers it with success.",
     {},
     {},
     E::Both,
     RunTest},
    {"info",
     "",
     "device information, serial number and parameters in one report",
     "Reads the device information text, the serial number, the capacity in use (--capacity, or the one\n"
     "found on the module) and the five parameters.\n"
     "JSON: \"info\", \"sn\", \"capacity\", \"capacity_source\" (option, module or fallback), \"params\"\n"
     "{\"device_id\", \"security_level\", \"duplication_check\", \"baudrate\", \"auto_learn\"}, \"baud\".",
     {},
     {},
     E::Both,
     RunInfo},
    {"enroll",
     "--id N [--captures 1-3]",
     "enroll a finger from live captures",
     "Enrolls a finger under ID N from live captures (3 unless --captures says otherwise): prompts to place\n"
     "and lift the finger go to stderr; a capture of bad quality is taken again. The ID must be empty.\n"
     "JSON: \"id\"; \"duplicate_id\" when the module holds the finger already.",
     {Id("the ID to enroll the finger under; it must be empty"),
      {.names = "--captures",
       .kind = OptionKind::Number,
       .value = "1-3",
       .help = "how many live captures make the template (default 3)",
       .low = 1,
       .high = 3,
       .refusal = "give 1, 2 or 3"}},
     {},
     E::Both,
     RunEnroll},
    {"verify",
     "--id N",
     "match a live finger against the template of one ID",
     "Captures a finger and matches it against the template stored under ID N.\n"
     "JSON: \"id\", \"learn\", \"match_time_ms\".",
     {Id("the ID whose template the finger is matched against")},
     {},
     E::Both,
     RunVerify},
    {"identify",
     "[--loop]",
     "match a live finger against every ID",
     "Captures a finger and searches IDs 1 to the capacity for it. With --loop it goes on, one result per\n"
     "finger, until Ctrl+C; a capture the module cannot use is reported and the next finger awaited.\n"
     "JSON: \"id\", \"learn\", \"match_time_ms\"; in --loop one object per finger without \"exit\", then "
     "one\n"
     "that ends the run.",
     {Flag("--loop", "go on, one result per finger, until Ctrl+C")},
     {},
     E::Both,
     RunIdentify},
    {"press",
     "",
     "tell whether a finger lies on the sensor",
     "Switches the sensor on, asks whether a finger lies on it, and switches it off.\n"
     "Prints \"Finger is detected\" or \"Finger is not detected\". JSON: \"finger\" (true or false).",
     {},
     {},
     E::Both,
     RunPress},
    {"count",
     "",
     "number of enrolled templates",
     "Prints the number of templates stored under IDs 1 to the capacity. JSON: \"count\".",
     {},
     {},
     E::Both,
     RunCount},
    {"list",
     "",
     "the enrolled IDs",
     "Prints the enrolled IDs up to the capacity, one per line. JSON: \"count\", \"ids\" [...].",
     {},
     {},
     E::CurrentOnly,
     RunList},
    {"empty-id",
     "",
     "the first ID without a template",
     "Prints the first empty ID from 1 to the capacity. JSON: \"empty_id\".",
     {},
     {},
     E::Both,
     RunEmptyId},
    {"status",
     "--id N",
     "whether an ID holds a template",
     "Prints \"Empty\" or \"Not Empty\". JSON: \"id\", \"status\" (the module's value), \"enrolled\".",
     {Id("the ID to look at")},
     {},
     E::Both,
     RunStatus},
    {"broken",
     "",
     "damaged templates",
     "Prints the number of broken templates from 1 to the capacity and the first of them.\n"
     "JSON: \"broken_count\", \"first_broken_id\".",
     {},
     {},
     E::Both,
     RunBroken},
    {"delete",
     "--id N | --range A-B",
     "delete one template or a range",
     "Deletes the template of ID N, or those of IDs A to B. JSON: \"first_id\", \"last_id\".",
     {Id("the ID whose template is deleted"),
      Text("--range", "A-B", "the IDs A to B whose templates are deleted")},
     {},
     E::Both,
     RunDelete},
    {"delete-all",
     "--yes",
     "delete every template",
     "Deletes the templates of IDs 1 to the capacity, and says which capacity that was. Refuses to run\n"
     "without --yes. JSON: \"first_id\", \"last_id\", \"capacity\", \"capacity_source\".",
     {Flag("--yes", "delete them: without it the command refuses")},
     {},
     E::Both,
     RunDeleteAll},
    {"template get",
     "--id N -o FILE.fpt",
     "save the template of an ID as a template file",
     "Reads the template stored under ID N and writes its 498 bytes to FILE (replaced whole or not at all).\n"
     "JSON: \"id\", \"file\", \"bytes\".",
     {Id("the ID whose template is read"), Output("FILE.fpt", "the template file written")},
     {},
     E::Both,
     RunTemplateGet},
    {"template put",
     "--id N FILE.fpt",
     "store a template file under an ID",
     "Sends the template in FILE (exactly 498 bytes) and stores it under ID N.\n"
     "JSON: \"id\", \"file\"; \"duplicate_id\" when the module holds the finger already.",
     {Id("the ID the template is stored under")},
     {{"FILE.fpt", true}},
     E::Both,
     RunTemplatePut},
    {"template put-dir",
     "--from-id N DIR",
     "store every template file of a folder",
     "Stores the .fpt files of DIR in natural name order under IDs N, N+1, ..., as Down Multi Tmpl does:\n"
     "the duplication check is switched off for the run and put back afterwards, also after a failure or\n"
     "Ctrl+C; files shorter than a template (498 bytes) are skipped; the run ends at the capacity.\n"
     "JSON: \"files\", \"stored\", \"first_id\", \"last_id\", \"skipped\" [...].",
     {{.names = "--from-id",
       .kind = OptionKind::Number,
       .value = "N",
       .help = "the ID of the first file; each further file takes the next ID",
       .bound = NumberBound::UserId}},
     {{"DIR", true}},
     E::Both,
     RunTemplatePutDir},
    {"backup",
     "-o FILE",
     "back up the whole template database to a file",
     "Reads the module's serial number, device information and parameters, its enrolled IDs (the earlier\n"
     "edition: the status of each ID up to the capacity) and the template of each, into FILE, an SQLite\n"
     "database (see README). FILE is replaced only by a backup that went through the whole list; one that\n"
     "breaks off on a link failure keeps what was read in FILE.partial, marked incomplete; Ctrl+C writes\n"
     "nothing. IDs the module refuses to give are listed and mark the file incomplete. The first line\n"
     "says which capacity was used.\n"
     "JSON: \"file\", \"capacity\", \"capacity_source\", \"listed\", \"templates\", \"unread\" [...],\n"
     "\"complete\", \"partial_file\".",
     {Output("FILE", "the backup file written")},
     {},
     E::Both,
     RunBackup},
    {"restore",
     "FILE [--policy refuse|skip|overwrite] [--clean --yes] [--partial]",
     "write a backup to the module, each template under its own ID",
     "Refuses a damaged file before anything is sent, and an incomplete one unless --partial. An ID of the\n"
     "backup that is already enrolled: refuse (the default) writes nothing and names them, skip keeps the\n"
     "module's template, overwrite replaces it. --clean deletes every template first (asks on a terminal,\n"
     "or --yes), IDs 1 to the capacity. The duplication check is off while writing and put back, also\n"
     "after a failure or Ctrl+C. Every template written is read back and compared. A first line says\n"
     "which capacity was used, then one line per ID: written, skipped, failed.\n"
     "Exit status 1 when IDs of the backup are enrolled already (refuse) or a template was not\n"
     "written; 2 when the backup is incomplete without --partial, or holds IDs above the capacity;\n"
     "4 for a damaged file.\n"
     "JSON: \"file\", \"capacity\", \"capacity_source\", \"written\", \"skipped\", \"failed\", \"ids\" "
     "[{\"id\",\n\"outcome\", \"result\", \"text\"}], \"conflicts\" [...], \"duplicate_check_restored\".",
     RestoreOptions(),
     {{"FILE", true}},
     E::Both,
     RunRestore},
    {"clone",
     "--from MODULE --to MODULE [--from-baud R] [--to-baud R] [--from-device-id N] [--to-device-id N] "
     "[--policy P] [--clean --yes] [--partial]",
     "copy the whole template database of one module to another",
     "Opens both modules, reads the whole template database of the one at --from, then restores it to\n"
     "the one at --to as restore does (same options); a backup the target did not take whole is kept in\n"
     "a file in the temporary folder and named. A MODULE is a serial port as --port names it (a device\n"
     "path, COMn or Simulator), usb for the module's drive on USB, or usb:Simulator for the simulated\n"
     "drive; serial and USB mix freely. Each side takes the global rate and device ID unless\n"
     "--from-baud, --to-baud, --from-device-id or --to-device-id say otherwise. Each module's capacity\n"
     "is its own (or --capacity): the first lines say which.\n"
     "JSON: as restore, with \"from\", \"to\", \"templates\", \"backup_file\", and \"from_capacity\",\n"
     "\"from_capacity_source\", \"to_capacity\", \"to_capacity_source\" in place of \"capacity\" and\n"
     "\"capacity_source\".",
     CloneOptions(),
     {},
     E::Both,
     RunClone},
    {"compare",
     "FILE",
     "compare a backup with the module, writing nothing",
     "Lists the IDs whose template differs, that are missing on the module, that the module has but the\n"
     "backup not, or that the module cannot give, after a line that says which capacity was used. Exit\n"
     "status 0 when all are the same, 1 otherwise.\n"
     "JSON: \"capacity\", \"capacity_source\", \"same\", \"differs\", \"missing\", \"extra\", "
     "\"unreadable\",\n"
     "\"differences\" [{\"id\", \"kind\"}].",
     {},
     {{"FILE", true}},
     E::Both,
     RunCompare},
    {"export",
     "FILE DIR",
     "write the templates of a backup as DIR/<ID>.fpt",
     "Writes each template of the backup FILE as a template file named by its ID into DIR (made if\n"
     "missing). Sends nothing to a module. JSON: \"file\", \"folder\", \"written\", \"failed_ids\".",
     {},
     {{"FILE", true}, {"DIR", true}},
     E::Both,
     RunExport},
    {"import",
     "DIR -o FILE",
     "make a backup from template files named by their IDs",
     "Reads DIR/<ID>.fpt (498 bytes each) into the backup FILE, each under the ID its name gives; other\n"
     "files are left out and named on stderr. Sends nothing to a module.\n"
     "JSON: \"folder\", \"file\", \"templates\", \"skipped\" [...], \"complete\".",
     {Output("FILE", "the backup file written")},
     {{"DIR", true}},
     E::Both,
     RunImport},
    {"image get",
     "[--quarter] -o FILE.bmp",
     "capture a finger and save its image",
     "Waits for a finger, uploads the image the sensor captured (a Quarter image is doubled) and saves it\n"
     "as an 8-bit grey BMP file. JSON: \"file\", \"width\", \"height\".",
     {Flag("--quarter", "a Quarter image, doubled in the file"), Output("FILE.bmp", "the BMP file written")},
     {},
     E::Both,
     RunImageGet},
    {"enroll-images",
     "--id N A.bmp [B.bmp [C.bmp]]",
     "enroll from one to three finger images",
     "Sends each image (width 192, 202 or 242, height 192, 258 or 266), makes a template of each, merges\n"
     "them and stores the result under ID N, which must be empty. JSON: \"id\"; \"duplicate_id\".",
     {Id("the ID the finger is enrolled under; it must be empty")},
     {{"A.bmp", true}, {"B.bmp", false}, {"C.bmp", false}},
     E::CurrentOnly,
     RunEnrollImages},
    {"identify-image",
     "FILE.bmp",
     "search every ID for the finger of an image",
     "Sends the image, makes a template of it and searches IDs 1 to the capacity.\n"
     "JSON: \"id\", \"learn\", \"match_time_ms\".",
     {},
     {{"FILE.bmp", true}},
     E::Both,
     RunIdentifyImage},
    {"param get",
     "NAME|all",
     "read a parameter",
     "NAME is device-id, security-level, duplication-check, baudrate or auto-learn (or its number 0 to 4).\n"
     "Prints the value the module holds; 'all' prints every parameter. The baud rate is the module's\n"
     "value 1 to 8 (5 is 115200). JSON: \"param\", \"value\" (\"baud\" for the rate), or \"params\" {...}.",
     {},
     {{"NAME", true}},
     E::Both,
     RunParamGet},
    {"param set",
     "NAME VALUE",
     "write a parameter",
     "Ranges: device-id 1-255, security-level 1-5, duplication-check 0-1, baudrate 1-8 or the rate itself\n"
     "(9600 ... 921600), auto-learn 0-1. After the baud rate is set over a serial line the port is opened\n"
     "again at the new rate, addressing device ID 0, and tested. JSON: \"param\", \"value\".",
     {},
     {{"NAME", true}, {"VALUE", true}},
     E::Both,
     RunParamSet},
    {"sn get",
     "",
     "read the module's serial number",
     "Prints the 16-character serial number. JSON: \"sn\".",
     {},
     {},
     E::Both,
     RunSnGet},
    {"sn set",
     "VALUE",
     "write the module's serial number",
     "Writes a serial number of at most 16 characters. JSON: \"sn\".",
     {},
     {{"VALUE", true}},
     E::Both,
     RunSnSet},
    {"standby",
     "",
     "send the module to standby",
     "Sends the module to standby.",
     {},
     {},
     E::CurrentOnly,
     RunStandby},
    {"adjust-sensor",
     "",
     "let the module adjust its sensor",
     "Keep the sensor uncovered: the module may take up to 30 seconds.",
     {},
     {},
     E::CurrentOnly,
     RunAdjustSensor},
    {"upgrade",
     "FILE.bin [--yes]",
     "replace the module's firmware",
     "Sends FILE unchanged as the module's new firmware. Without --yes it asks first on a terminal and\n"
     "refuses otherwise. Ctrl+C stops between two chunks; the module then keeps waiting for a firmware.\n"
     "JSON: \"file\", \"bytes\".",
     {Flag("--yes", "send it without asking")},
     {{"FILE.bin", true}},
     E::CurrentOnly,
     RunUpgrade},
    {"note get",
     "--id N",
     "read the note of an ID (earlier edition)",
     "Prints the 64-byte note kept with ID N. JSON: \"id\", \"note\".",
     {Id("the ID whose note is read")},
     {},
     E::EarlierOnly,
     RunNoteGet},
    {"note set",
     "--id N TEXT",
     "write the note of an ID (earlier edition)",
     "Writes a note of at most 64 characters for ID N. JSON: \"id\", \"note\".",
     {Id("the ID whose note is written")},
     {{"TEXT", true}},
     E::EarlierOnly,
     RunNoteSet},
    {"iap",
     "",
     "enter the module's in-application-programming mode (earlier edition)",
     "Sends Enter IAP Mode. The tool does nothing further with the module.",
     {},
     {},
     E::EarlierOnly,
     RunIap},
    {"station run",
     "PLAN [--drive NAME]... [--all] [--simulated N] [--loop] [--records FILE|URL] [--operator NAME] "
     "[--batch ID] [--station NAME]",
     "run a plan on many modules at once",
     "Reads PLAN (a TOML file: link settings and steps with their limits; a plan with a mistake is\n"
     "refused with its file, line and what is wrong before any module is touched) and runs it on every\n"
     "module given, each on its own link and thread: serial ports by the global --port (repeated for\n"
     "more), drives by --drive, every port and drive present with --all, or N built-in simulated\n"
     "modules with --simulated (to try a plan: each serves the plan's line and lays a finger when its\n"
     "sensor goes on). One line per\n"
     "module on a terminal; with --json one event per line (run and step starts and ends, measurements).\n"
     "Every run is kept in the records (see --records). Ctrl+C stops every run, each module's sensor off\n"
     "and each record kept. Exit 0 when every run passed, 1 when one failed or errored, 2 for a plan with\n"
     "a mistake, 3 when a port had no module that answered (without --loop), 4 when the records cannot be\n"
     "opened.",
     {{.names = "--drive",
       .kind = OptionKind::Text,
       .value = "NAME",
       .help = "a module's drive (\"sdb\"); repeat it for more",
       .refusal = "give a drive name",
       .repeatable = true},
      Flag("--all", "every serial port and drive present"),
      {.names = "--simulated",
       .kind = OptionKind::Number,
       .value = "N",
       .help = "N built-in simulated modules as well, 1 to 16, on the serial line",
       .low = 1,
       .high = 16,
       .refusal = "give 1 to 16 modules"},
      Flag("--loop", "after each run wait for the next module on the port and run again"),
      Records(),
      Text("--operator", "NAME", "the operator, kept with each run"),
      Text("--batch", "ID", "the batch, kept with each run"),
      Text("--station", "NAME", "the station's name (default: the host's)")},
     {{"PLAN", true}},
     E::Both,
     RunStationRun},
    {"station report",
     "[--records FILE|URL] [--since WHEN] [--until WHEN]",
     "runs, first-pass yield, failures by step and step times",
     "Reads the records of a period (by default the last 24 hours) and prints the runs, the first-pass\n"
     "yield (modules whose first run of the period passed), the failures by step and the step-time\n"
     "percentiles. WHEN is 2026-12-16, 2026-12-16T14:30, now, or a span before now (8h, 30m, 7d).",
     {Records(), Text("--since", "WHEN", "the period's start"), Text("--until", "WHEN", "the period's end")},
     {},
     E::Both,
     RunStationReport},
    {"station export",
     "--format jsonl|csv -o FILE [--records FILE|URL] [--since WHEN] [--until WHEN]",
     "write the records as JSON lines or CSV",
     "Writes the records of a period (by default the last 24 hours) to FILE (replaced whole or not at\n"
     "all): one run per line as JSON, or one row per measurement as CSV.",
     {Records(),
      {.names = "--format", .kind = OptionKind::Choice, .value = "jsonl|csv", .help = "the file's format"},
      Output("FILE", "the file written"),
      Text("--since", "WHEN", "the period's start"),
      Text("--until", "WHEN", "the period's end")},
     {},
     E::Both,
     RunStationExport},
};

}  // namespace

// The table itself is returned, not a copy. AddOption keeps pointers to its entries and validators
// capture them by reference; the const vector never changes, so those pointers stay valid.
const std::vector<CliOption>& GlobalOptionTable() {
    return kGlobalOptions;
}

// As with the options, CommandApp and CommandLine keep pointers into this vector, which is const
// and lives for the whole program.
const std::vector<CliCommand>& CliCommands() {
    return kCommands;
}

// The full name must match, space included: "template get" finds its entry, but "template" or
// "get" alone finds none, as no entry carries a group's bare name. Returns null when nothing
// matches.
const CliCommand* FindCommand(const std::string& name) {
    for (const CliCommand& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

std::vector<const CliCommand*> GroupCommands(const std::string& group) {
    std::vector<const CliCommand*> commands;
    for (const CliCommand& command : kCommands) {
        // rfind from position 0 tests only the prefix, and the trailing space ties the match to a
        // whole first word. "enroll" matches no command, since neither "enroll" nor
        // "enroll-images" starts with "enroll ". The commands come in table order, so "template"
        // gives template get, template put, template put-dir.
        if (std::string(command.name).rfind(group + " ", 0) == 0) {
            commands.push_back(&command);
        }
    }
    return commands;
}

// The last of the comma-separated names is the long one: "-o,--output" gives "--output",
// "-q,--quiet" gives "--quiet", and a single name such as "--port" comes back whole. Collect keys
// values by it, so given.Has("--quiet") holds whether -q or --quiet was typed.
std::string LongName(const CliOption& option) {
    const std::string names = option.names;
    const size_t comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

std::string DisplayNames(const CliOption& option) {
    std::string names = option.names;
    // A space goes after each comma, so "-h,--help" becomes "-h, --help". The search resumes at
    // comma + 2, past the comma and the space just inserted, so the same comma is not found again.
    for (size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2)) {
        names.insert(comma + 1, " ");
    }
    return names;
}

// Returns the refusal text, or an empty string when the value is taken. As the function of a CLI11
// Validator, an empty string lets CLI11 go on and any other text becomes its error.
std::string CheckOptionValue(const CliOption& option, const std::string& value) {
    if (option.kind == OptionKind::Text) {
        // A text option refuses only an empty value, and only when it carries a refusal: --port ""
        // gets "give a device path, COMn or Simulator".
        return option.refusal != nullptr && value.empty() ? option.refusal : "";
    }
    if (option.kind == OptionKind::Choice) {
        const std::string words = option.value;
        // Walks the bar-separated words of the value text. end is clamped to the length so the
        // last word, which has no bar after it, is compared too; start then passes the end and the
        // loop stops. For "refuse|skip|overwrite" and "skip", the first word spans 0 to 6 and
        // fails, and the second spans 7 to 11 and matches.
        for (size_t start = 0; start <= words.size();) {
            const size_t end = std::min(words.find('|', start), words.size());
            // The word is compared with the whole value, so part of a word, such as "sk", is
            // refused.
            if (words.compare(start, end - start, value) == 0) {
                return {};
            }
            start = end + 1;
        }
        std::string list = words;
        // The refusal shows the words separated by commas, as in "keep is not one of refuse, skip,
        // overwrite". The search goes on from the replaced position, which now holds a comma, so
        // it finds the next bar.
        for (size_t bar = list.find('|'); bar != std::string::npos; bar = list.find('|', bar)) {
            list.replace(bar, 1, ", ");
        }
        return value + " is not one of " + list;
    }
    // Flags and the help option have no value to refuse.
    if (option.kind != OptionKind::Number) {
        return {};
    }
    switch (option.bound) {
        case NumberBound::Range:
            // ParseDecimal is bounded by low and high: --captures 4 falls outside 1 to 3, so "give
            // 1, 2 or 3" is returned, while --captures 2 passes with an empty string.
            return ParseDecimal(value, option.low, option.high) ? "" : option.refusal;
        case NumberBound::BaudRate:
            // The value is first read as a number from 1 to 1000000; one that does not parse
            // becomes 0 before the lookup. The rate is taken when BaudIndexOf gives it an index of
            // 0 or more; otherwise it is refused with every rate listed.
            return BaudIndexOf(ParseDecimal(value, 1, 1000000).value_or(0)) >= 0
                       ? ""
                       : value + " is not one of " + BaudRateList();
        // User IDs and the capacity pass here: their limits depend on --capacity and --legacy, so
        // they wait for the other options, as in CheckUserIds.
        case NumberBound::UserId:
        case NumberBound::Capacity:
            break;
    }
    return {};
}
