/*
 * Checks a per-name lock file that lets only one holder at a time exist, within this process or
 * across a forked child. Tests cover its path under XDG_RUNTIME_DIR or, without a usable value, a
 * per-user file in /tmp, as well as release, the 0600 mode, and places where no lock file can be
 * made, which report Unavailable rather than HeldByOther. The fixture points XDG_RUNTIME_DIR at a
 * fresh folder and restores the variable afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/InstanceLock.h"

namespace {

namespace fs = std::filesystem;

const std::string NAME = "Whorlix Program(1)";

// Runs in a child process and tells what the child found.
LockState OtherProcessAcquires(const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        std::_Exit(static_cast<int>(lock.Acquire(name).state));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally, such as one killed by a signal, is reported as
    // Unavailable.
    return WIFEXITED(status) ? static_cast<LockState>(WEXITSTATUS(status)) : LockState::Unavailable;
}

// A temporary folder set as XDG_RUNTIME_DIR for the test, put back as it was afterwards.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        // Whether the variable was set at all is kept apart from its value, so TearDown can unset
        // it again instead of leaving it empty.
        m_hadRuntime = previous != nullptr;
        m_previousRuntime = previous != nullptr ? previous : "";
        char folder[] = "/tmp/instance-lock-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_previousRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::string m_folder;
    bool m_hadRuntime = false;
    std::string m_previousRuntime;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAcrossProcesses) {
    // The path is the runtime folder, the name as given with its space and parentheses, and .lock.
    EXPECT_EQ(InstanceLock::LockPath(NAME), m_folder + "/Whorlix Program(1).lock");

    InstanceLock first;
    const LockResult taken = first.Acquire(NAME);
    ASSERT_EQ(taken.state, LockState::Acquired);
    EXPECT_TRUE(taken);
    EXPECT_EQ(taken.path, InstanceLock::LockPath(NAME));
    EXPECT_EQ(OtherProcessAcquires(NAME), LockState::HeldByOther);
    InstanceLock second;
    const LockResult refused = second.Acquire(NAME);
    EXPECT_EQ(refused.state, LockState::HeldByOther) << "a second holder in the same process is refused too";
    EXPECT_FALSE(refused);
    first.Release();
    // After Release the lock is free to the child, and then to the second object that was refused
    // before.
    EXPECT_EQ(OtherProcessAcquires(NAME), LockState::Acquired);
    EXPECT_EQ(second.Acquire(NAME).state, LockState::Acquired);

    struct stat info {};
    ASSERT_EQ(stat(InstanceLock::LockPath(NAME).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Nothing holds the lock in any of these places, and none of them can carry it: that is never taken for
// another copy running. As root, permissions stop nothing, so the folder is made impossible instead.
TEST_F(InstanceLockTest, NoLockToBeMadeIsNotAnotherCopyRunning) {
    const std::string file = m_folder + "/file";
    std::ofstream(file) << "not a folder";
    const struct {
        const char* what;
        std::string runtime;
        std::function<void(const std::string& lockPath)> plant;
    } cases[] = {
        {"runtime folder that is a regular file", file, nullptr},
        {"runtime folder that does not exist", m_folder + "/missing", nullptr},
        {"lock path that is a folder", m_folder, [](const std::string& p) { fs::create_directory(p); }},
        {"lock path that is a FIFO", m_folder, [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
        {"lock path that is a symbolic link", m_folder,
         [&file](const std::string& p) { fs::create_symlink(file, p); }},
    };
    // Each case points the runtime folder at an unusable place or plants a folder, FIFO or
    // symbolic link where the lock file would go; this process and a child must both see
    // Unavailable with the path and a nonzero error, never HeldByOther.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        const std::string lockPath = InstanceLock::LockPath(NAME);
        if (c.plant) {
            std::error_code ignored;
            // Anything left at the lock path by the previous case is removed so the plant can
            // create its own kind there.
            fs::remove_all(lockPath, ignored);
            c.plant(lockPath);
        }
        InstanceLock lock;
        const LockResult result = lock.Acquire(NAME);
        EXPECT_EQ(result.state, LockState::Unavailable);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.path, lockPath);
        EXPECT_NE(result.error, 0);
        EXPECT_EQ(OtherProcessAcquires(NAME), LockState::Unavailable);
        std::error_code ignored;
        fs::remove_all(lockPath, ignored);
    }
    std::ifstream kept(file);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not a folder") << "the file a link pointed at is left as it was";
}

TEST_F(InstanceLockTest, WithoutARuntimeFolderTheLockIsPerUserInTmp) {
    const std::string own = "/tmp/Whorlix Program(1)-" + std::to_string(geteuid()) + ".lock";
    // Unset, empty and relative values are all passed over, giving /tmp/<name>-<effective
    // uid>.lock.
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/folder"}) {
        SCOPED_TRACE(runtime == nullptr ? "unset" : runtime);
        if (runtime == nullptr) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        }
        EXPECT_EQ(InstanceLock::LockPath(NAME), own);
        // A slash in the name becomes an underscore, so the name cannot place the lock in another
        // folder.
        EXPECT_EQ(InstanceLock::LockPath("a/b"), "/tmp/a_b-" + std::to_string(geteuid()) + ".lock");
    }

    // The process id in the name keeps this lock apart from other runs, since the file lands in
    // the shared /tmp.
    const std::string name = "whorlix-lock-test-" + std::to_string(getpid());
    InstanceLock lock;
    const LockResult taken = lock.Acquire(name);
    EXPECT_EQ(taken.state, LockState::Acquired);
    EXPECT_EQ(taken.path, "/tmp/" + name + "-" + std::to_string(geteuid()) + ".lock");
    EXPECT_EQ(OtherProcessAcquires(name), LockState::HeldByOther);
    lock.Release();
    // The file is in /tmp, outside the fixture's folder, so it is removed here.
    unlink(taken.path.c_str());
}

}  // namespace
