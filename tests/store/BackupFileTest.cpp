// The backup file: what goes in comes out, and nothing that is not a sound backup is taken.
#include "store/BackupFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BackupSamples.h"
#include "ScratchFolder.h"
#include "store/Crc32.h"
#include "support/FileKinds.h"

using namespace backupsamples;
using namespace filekinds;

namespace {

// Collects the template IDs in the order the backup holds them, so a comparison checks order as
// well as membership; an empty backup gives an empty vector.
std::vector<int> IdsOf(const Backup& backup) {
    std::vector<int> ids;
    for (const BackupTemplate& entry : backup.templates) {
        ids.push_back(entry.id);
    }
    return ids;
}

// The nine ASCII digits are the usual check input for CRC-32. A null pointer with length zero must
// give 0 without touching memory. The 32 zero bytes pin a second known value, so a table or an
// initial value that only happens to fit the digits is still caught.
TEST(Crc32, MatchesTheCommonCheckValues) {
    const std::string nine = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(nine.data()), nine.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    const uint8_t zeros[32] = {};
    EXPECT_EQ(Crc32(zeros, sizeof(zeros)), 0x190A55ADu);
}

// Everything SampleBackup fills in must come back unchanged, including the two-byte-or-more fields
// that are easy to shorten.
TEST(BackupFile, KeepsEverythingItWasGiven) {
    ScratchFolder folder;
    Backup written = SampleBackup({1, 2, 77, 2999});
    // The length argument keeps the embedded zero. The literal counts 4+1+4+1+1+1+1+1+4+1+6 = 25
    // characters, while a plain C-string constructor would stop at the zero after 12. A writer or
    // reader that treats the field as a C string fails this check.
    written.info.deviceInfo = std::string("info with a \0 zero inside", 25);
    const std::string path = folder.Path("db.fpdb");
    ASSERT_EQ(WriteBackupFile(path, written), BackupFileStatus::Ok);

    Backup read;
    ASSERT_EQ(ReadBackupFile(path, read), BackupFileStatus::Ok);
    EXPECT_EQ(read.info.serialNumber, written.info.serialNumber);
    EXPECT_EQ(read.info.deviceInfo, written.info.deviceInfo);
    // The edition, capacity, time and tool version checked here are the values SampleBackup sets,
    // not values the writer makes up.
    EXPECT_EQ(read.info.edition, BackupEdition::Current);
    EXPECT_EQ(read.info.capacity, 3000);
    EXPECT_EQ(read.info.params, written.info.params);
    EXPECT_EQ(read.info.createdAt, "2024-05-01T12:00:00Z");
    EXPECT_EQ(read.info.toolVersion, "2.9");
    EXPECT_TRUE(read.info.complete);
    // ID 2999 is the highest ID below the capacity of 3000, so the top of the range survives too.
    ASSERT_EQ(IdsOf(read), (std::vector<int>{1, 2, 77, 2999}));
    for (size_t i = 0; i < read.templates.size(); ++i) {
        EXPECT_EQ(read.templates[i].bytes, written.templates[i].bytes) << read.templates[i].id;
    }
    // SampleBackup records no unread IDs, so none may appear after the round trip.
    EXPECT_TRUE(read.unread.empty());
}

// Only the edition, one parameter, the completeness mark and two unread IDs are set. Every other
// optional field must come back empty rather than with a default.
TEST(BackupFile, LeavesOutWhatTheModuleDidNotTell) {
    ScratchFolder folder;
    Backup written;
    written.info.edition = BackupEdition::Earlier;
    written.info.params[PARAM_SECURITY_LEVEL] = 4u;
    written.info.complete = true;
    written.unread = {{5, ERR_INVALID_TMPL_DATA}, {9, ERR_INVALID_TMPL_DATA}};
    const std::string path = folder.Path("empty.fpdb");
    ASSERT_EQ(WriteBackupFile(path, written), BackupFileStatus::Ok);

    // The target starts as a full sample with template 3. Each empty field below therefore proves
    // that the reader replaces the backup instead of merging into it.
    Backup read = SampleBackup({3});
    ASSERT_EQ(ReadBackupFile(path, read), BackupFileStatus::Ok);
    EXPECT_FALSE(read.info.serialNumber);
    EXPECT_FALSE(read.info.deviceInfo);
    EXPECT_FALSE(read.info.capacity);
    // The edition and the one set parameter are the only description values that must come back as
    // written.
    EXPECT_EQ(read.info.edition, BackupEdition::Earlier);
    EXPECT_FALSE(read.info.params[PARAM_DEVICE_ID]);
    EXPECT_EQ(read.info.params[PARAM_SECURITY_LEVEL], 4u);
    EXPECT_TRUE(read.templates.empty());
    // Both unread IDs come back in their order; the second one is checked for its ID and result.
    ASSERT_EQ(read.unread.size(), 2u);
    EXPECT_EQ(read.unread[1].id, 9);
    EXPECT_EQ(read.unread[1].result, ERR_INVALID_TMPL_DATA);
    EXPECT_FALSE(read.info.complete) << "a backup that misses templates is never complete";
}

TEST(BackupFile, IsReadableByAnySqliteClient) {
    ScratchFolder folder;
    const std::string path = folder.Path("db.fpdb");
    ASSERT_EQ(WriteBackupFile(path, SampleBackup({4, 8})), BackupFileStatus::Ok);
    sqlite3* db = nullptr;
    // The file is opened read-only, so nothing this test does can change what is checked.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT (SELECT user_version FROM pragma_user_version), "
                                 "(SELECT complete FROM meta), count(*), sum(length(template)), "
                                 "max(crc32) FROM templates",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), BACKUP_SCHEMA_VERSION);
    EXPECT_EQ(sqlite3_column_int(statement, 1), 1);
    EXPECT_EQ(sqlite3_column_int(statement, 2), 2);
    // Two templates of TEMPLATE_SIZE bytes each give a summed blob length of exactly twice that
    // size, so no padding or header is stored in the column.
    EXPECT_EQ(sqlite3_column_int(statement, 3), 2 * TEMPLATE_SIZE);
    const BackupTemplate eight = SampleTemplate(8);
    const BackupTemplate four = SampleTemplate(4);
    // The column is read as int64 because a CRC above 2^31 - 1 would not fit sqlite3_column_int.
    // The cast back to uint32_t then compares it with the larger of the two checksums.
    EXPECT_EQ(static_cast<uint32_t>(sqlite3_column_int64(statement, 4)),
              std::max(Crc32(eight.bytes.data(), TEMPLATE_SIZE), Crc32(four.bytes.data(), TEMPLATE_SIZE)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A file damaged by the statements is refused, naming the IDs of the rows that fail.
struct DamageCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* what;
    // Statements run through Tamper on a freshly written file holding IDs 1, 2 and 77.
    const char* sql;
    BackupFileStatus status;
    // The IDs the reader must name. This stays empty when the damage is to the set of rows rather
    // than to one row that can be pointed at, as with an ID of 0, a lost row or a text ID.
    std::vector<int> badIds;
};

// The short and long cases move the template length by one byte each way. The second ID 2 and text
// ID cases first rebuild templates with CREATE TABLE AS, which drops the key and constraints so
// such rows can be stored at all. The count of 4 keeps meta consistent, so only the duplicate is
// at fault. A user_version of 0 means not a backup, while 2 means a newer schema.
TEST(BackupFile, RefusesDamagedRows) {
    const DamageCase cases[] = {
        {"a flipped byte",
         "UPDATE templates SET template = zeroblob(498) WHERE id = 77",
         BackupFileStatus::BadRows,
         {77}},
        {"a wrong checksum",
         "UPDATE templates SET crc32 = crc32 + 1 WHERE id = 2",
         BackupFileStatus::BadRows,
         {2}},
        {"a text checksum", "UPDATE templates SET crc32 = 'x' WHERE id = 2", BackupFileStatus::BadRows, {2}},
        {"a short template",
         "UPDATE templates SET template = substr(template, 1, 497) WHERE id = 1",
         BackupFileStatus::BadRows,
         {1}},
        {"a long template",
         "UPDATE templates SET template = template || x'00' WHERE id = 1",
         BackupFileStatus::BadRows,
         {1}},
        {"a template as text",
         "UPDATE templates SET template = hex(template) WHERE id = 2",
         BackupFileStatus::BadRows,
         {2}},
        {"an ID of 0", "UPDATE templates SET id = 0 WHERE id = 1", BackupFileStatus::BadRows, {}},
        {"an ID past 16 bits", "UPDATE templates SET id = 65536 WHERE id = 1", BackupFileStatus::BadRows, {}},
        {"a row lost", "DELETE FROM templates WHERE id = 2", BackupFileStatus::BadRows, {}},
        {"a second ID 2",
         "CREATE TABLE t2 AS SELECT * FROM templates; DROP TABLE templates; ALTER TABLE t2 RENAME TO "
         "templates;"
         "INSERT INTO templates SELECT * FROM templates WHERE id = 2; UPDATE meta SET template_count = 4",
         BackupFileStatus::BadRows,
         {2}},
        {"an ID as text",
         "CREATE TABLE t2 AS SELECT * FROM templates; DROP TABLE templates; ALTER TABLE t2 RENAME TO "
         "templates;"
         "UPDATE templates SET id = 'one' WHERE id = 1",
         BackupFileStatus::BadRows,
         {}},
        {"a second description", "INSERT INTO meta SELECT * FROM meta", BackupFileStatus::NotABackup, {}},
        {"no description", "DELETE FROM meta", BackupFileStatus::NotABackup, {}},
        {"a completeness mark of 2", "UPDATE meta SET complete = 2", BackupFileStatus::NotABackup, {}},
        {"a serial number of 17 bytes",
         "UPDATE meta SET serial_number = zeroblob(17)",
         BackupFileStatus::NotABackup,
         {}},
        {"an unknown edition", "UPDATE meta SET edition = 'future'", BackupFileStatus::NotABackup, {}},
        {"a negative parameter", "UPDATE meta SET baud_rate = -1", BackupFileStatus::NotABackup, {}},
        {"a capacity as text", "UPDATE meta SET capacity = 'five hundred'", BackupFileStatus::NotABackup, {}},
        {"a huge device information",
         "UPDATE meta SET device_info = zeroblob(100000)",
         BackupFileStatus::NotABackup,
         {}},
        {"no templates table", "DROP TABLE templates", BackupFileStatus::NotABackup, {}},
        {"templates as a view",
         "DROP TABLE templates; CREATE VIEW templates AS SELECT 1 AS id, zeroblob(498) AS template, 0 AS "
         "crc32",
         BackupFileStatus::NotABackup,
         {}},
        {"an unread ID of 0", "INSERT INTO unread VALUES (0, 23)", BackupFileStatus::NotABackup, {}},
        {"schema version 0", "PRAGMA user_version = 0", BackupFileStatus::NotABackup, {}},
        {"another program's database", "PRAGMA application_id = 1", BackupFileStatus::NotABackup, {}},
        {"schema version 2", "PRAGMA user_version = 2", BackupFileStatus::NewerSchema, {}},
    };
    // One folder and one path serve every case; each iteration writes a fresh backup over the last
    // damaged one.
    ScratchFolder folder;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Path("damaged.fpdb");
        ASSERT_EQ(WriteBackupFile(path, SampleBackup({1, 2, 77})), BackupFileStatus::Ok);
        ASSERT_TRUE(Tamper(path, c.sql));
        // The backup starts with template 5 so the check below can see that a refused read leaves
        // it untouched.
        Backup backup = SampleBackup({5});
        BackupFileProblem problem;
        EXPECT_EQ(ReadBackupFile(path, backup, &problem), c.status) << problem.detail;
        EXPECT_EQ(problem.badIds, c.badIds);
        EXPECT_EQ(IdsOf(backup), std::vector<int>{5}) << "the backup is left as it was";
        // Every status in the table must have a message for the user, with the problem details
        // given.
        EXPECT_FALSE(BackupFileStatusText(c.status, problem).empty());
    }
}

// The missing path, the folder, the fifo and /dev/null must all fail at open. The sparse file is
// one byte over BACKUP_FILE_MAX_SIZE and must be refused by its size. The empty file and 4096
// bytes of a single value must be rejected as no backup.
TEST(BackupFile, TakesOnlyRegularFilesOfABackupsSize) {
    ScratchFolder folder;
    const std::string fifo = folder.Path("pipe.fpdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = folder.Path("sparse.fpdb");
    ASSERT_EQ(WriteBackupFile(sparse, SampleBackup({1})), BackupFileStatus::Ok);
    // truncate makes the file sparse, so the size check is reached without writing that many bytes
    // to disk.
    ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(BACKUP_FILE_MAX_SIZE + 1)), 0);
    const struct {
        std::string path;
        BackupFileStatus status;
    } cases[] = {
        {folder.Path("missing.fpdb"), BackupFileStatus::OpenFailed},
        {folder.Path(), BackupFileStatus::OpenFailed},
        {fifo, BackupFileStatus::OpenFailed},
        {"/dev/null", BackupFileStatus::OpenFailed},
        {sparse, BackupFileStatus::TooLarge},
        {folder.File("empty.fpdb", 0), BackupFileStatus::NotABackup},
        {folder.File("noise.fpdb", 4096, 0x53), BackupFileStatus::NotABackup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Backup backup;
        BackupFileStatus status = BackupFileStatus::Ok;
        // Every case runs under the fifo guard, because opening a fifo for reading blocks until a
        // writer appears; the fifo case would otherwise hang the test instead of failing it.
        EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] { status = ReadBackupFile(c.path, backup); }));
        EXPECT_EQ(status, c.status);
    }
}

// Only the first 4096 bytes survive, and 8192 bytes after them are overwritten. Either refusal is
// accepted, because which pages held the schema and which held rows decides whether the reader
// sees a broken schema or broken rows.
TEST(BackupFile, RefusesAnSqliteHeaderOverGarbage) {
    ScratchFolder folder;
    const std::string path = folder.Path("torn.fpdb");
    ASSERT_EQ(WriteBackupFile(path, SampleBackup({1, 2, 3})), BackupFileStatus::Ok);
    // Everything after the first page overwritten, as a torn copy would leave it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> noise(8192, 0xA5);
    ASSERT_EQ(::pwrite(fd, noise.data(), noise.size(), 4096), static_cast<ssize_t>(noise.size()));
    ::close(fd);
    Backup backup;
    const BackupFileStatus status = ReadBackupFile(path, backup);
    EXPECT_TRUE(status == BackupFileStatus::NotABackup || status == BackupFileStatus::BadRows)
        << BackupFileStatusText(status);
}

// Under a 4096-byte file size limit, the ten-template backup cannot be written completely. The
// earlier file must keep its exact bytes, and no temporary file may remain.
TEST(BackupFile, AWriteThatFailsLeavesTheFileThatWasThere) {
    ScratchFolder folder;
    const std::string path = folder.Path("kept.fpdb");
    ASSERT_EQ(WriteBackupFile(path, SampleBackup({1})), BackupFileStatus::Ok);
    const std::string before = ContentOf(path);
    {
        // The limit lives only inside this block, so the later writes and reads run without it.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(WriteBackupFile(path, SampleBackup({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
                  BackupFileStatus::WriteFailed);
    }
    EXPECT_EQ(ContentOf(path), before);
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"kept.fpdb"}) << "no temporary file is left";
    // A folder, a path under a missing folder and a fifo must each fail with WriteFailed.
    EXPECT_EQ(WriteBackupFile(folder.Path(), SampleBackup({1})), BackupFileStatus::WriteFailed);
    EXPECT_EQ(WriteBackupFile(folder.Path("no/such/folder.fpdb"), SampleBackup({1})),
              BackupFileStatus::WriteFailed);
    const std::string fifo = folder.Path("pipe.fpdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(ReturnsWithoutWaitingOn(
        fifo, [&] { EXPECT_EQ(WriteBackupFile(fifo, SampleBackup({1})), BackupFileStatus::WriteFailed); }));
    // The fifo must still be a fifo afterwards, so a failed write did not replace it with a
    // regular file.
    EXPECT_TRUE(IsFifo(fifo));
}

}  // namespace
