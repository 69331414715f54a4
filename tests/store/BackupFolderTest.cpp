// A backup taken apart into template files named by their IDs, and put together again.
#include "store/BackupFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "BackupSamples.h"
#include "ScratchFolder.h"
#include "store/TemplateFile.h"
#include "support/FileKinds.h"

using namespace backupsamples;
using namespace filekinds;

namespace {

// Only a plain decimal ID from 1 to 65535 followed by a case-insensitive ".fpt" is taken, and
// leading zeros are allowed. Everything else gives 0: zero, 65536, an empty or non-digit stem, a
// sign, a space, a number too large for any integer, or a doubled extension. 0 serves as "not a
// template file".
TEST(TemplateFileId, TakesDecimalIdsOnly) {
    const struct {
        const char* name;
        int id;
    } cases[] = {{"1.fpt", 1},     {"77.fpt", 77}, {"0077.FPT", 77}, {"65535.fpt", 65535},
                 {"65536.fpt", 0}, {"0.fpt", 0},   {".fpt", 0},      {"fpt", 0},
                 {"7a.fpt", 0},    {"-7.fpt", 0},  {" 7.fpt", 0},    {"99999999999.fpt", 0},
                 {"7.fpt.fpt", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TemplateFileId(c.name), c.id) << c.name;
    }
}

// Each template becomes one file named by its ID. NamesIn returns names in plain string order,
// which is why "2999.fpt" sorts before "77.fpt".
TEST(BackupFolder, ExportAndImportKeepEveryId) {
    ScratchFolder scratch;
    const Backup backup = SampleBackup({1, 2, 77, 2999});
    const std::string folder = scratch.Path("templates");
    const FolderExport exported = ExportBackupToFolder(backup, folder);
    EXPECT_TRUE(exported.folderOk);
    EXPECT_EQ(exported.written, 4);
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"1.fpt", "2.fpt", "2999.fpt", "77.fpt"}));
    // Asking for one byte more than TEMPLATE_SIZE and getting exactly TEMPLATE_SIZE shows that the
    // file holds the template and nothing after it.
    uint8_t bytes[TEMPLATE_SIZE + 1];
    ASSERT_EQ(ReadFileHead(folder + "/77.fpt", bytes, TEMPLATE_SIZE + 1), TEMPLATE_SIZE);
    EXPECT_TRUE(std::equal(bytes, bytes + TEMPLATE_SIZE, backup.templates[2].bytes.begin()));

    // The folder is read back and must give the same four IDs, in ID order, with the same bytes.
    const FolderImport imported = ImportBackupFromFolder(folder);
    ASSERT_TRUE(imported.folderOk);
    EXPECT_TRUE(imported.skipped.empty());
    EXPECT_TRUE(imported.backup.info.complete);
    EXPECT_FALSE(imported.backup.info.serialNumber) << "a folder knows nothing of a module";
    ASSERT_EQ(imported.backup.templates.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(imported.backup.templates[i].id, backup.templates[i].id);
        EXPECT_EQ(imported.backup.templates[i].bytes, backup.templates[i].bytes);
    }
}

// The folder mixes one usable file with every kind the import must leave out. Each one left out is
// named with a reason.
TEST(BackupFolder, ImportListsTheFilesItLeavesOut) {
    ScratchFolder scratch;
    const std::string folder = scratch.Path();
    // The last argument is the fill byte. The fills 5 and 6 tell apart the two files that both
    // name ID 5.
    scratch.File("5.fpt", TEMPLATE_SIZE, 5);
    scratch.File("005.fpt", TEMPLATE_SIZE, 6);
    scratch.File("6.fpt", 300);
    scratch.File("7.fpt", TEMPLATE_SIZE + 1);
    scratch.File("finger.fpt", TEMPLATE_SIZE);
    scratch.File("8.txt", TEMPLATE_SIZE);
    // A fifo under a template name must be skipped without blocking on it, which the guard below
    // checks.
    ASSERT_EQ(::mkfifo(scratch.Path("9.fpt").c_str(), 0600), 0);

    FolderImport imported;
    EXPECT_TRUE(
        ReturnsWithoutWaitingOn(scratch.Path("9.fpt"), [&] { imported = ImportBackupFromFolder(folder); }));
    ASSERT_TRUE(imported.folderOk);
    ASSERT_EQ(imported.backup.templates.size(), 1u);
    EXPECT_EQ(imported.backup.templates[0].id, 5);
    EXPECT_FALSE(imported.backup.info.complete) << "files named by an ID were left out";
    std::vector<std::string> skipped;
    for (const FolderSkip& skip : imported.skipped) {
        skipped.push_back(skip.name);
        EXPECT_FALSE(skip.reason.empty());
    }
    // Natural order: "005.fpt" comes first and gives ID 5; "5.fpt" is then a second file for it. The entries
    // that are no template files follow, named too.
    EXPECT_EQ(skipped, (std::vector<std::string>{"5.fpt", "6.fpt", "7.fpt", "finger.fpt", "8.txt", "9.fpt"}));
    // The kept template carries fill byte 6, so it came from "005.fpt", the first of the two files
    // for ID 5.
    EXPECT_EQ(imported.backup.templates[0].bytes[0], 6);
}

// A plain file and a missing path are refused for import. A plain file and a path under a missing
// parent are refused for export.
TEST(BackupFolder, RefusesWhatIsNoFolder) {
    ScratchFolder scratch;
    const std::string file = scratch.File("plain", 10);
    EXPECT_FALSE(ImportBackupFromFolder(file).folderOk);
    EXPECT_FALSE(ImportBackupFromFolder(scratch.Path("missing")).folderOk);
    EXPECT_FALSE(ExportBackupToFolder(SampleBackup({1}), file).folderOk);
    EXPECT_FALSE(ExportBackupToFolder(SampleBackup({1}), scratch.Path("no/such/parent")).folderOk);
    // The failed export must not have written into the plain file, which still holds the ten bytes
    // it was created with.
    EXPECT_EQ(ContentOf(file), std::string(10, '\x5A'));
}

}  // namespace
