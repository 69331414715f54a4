#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/InstanceLock.h"

namespace {

// Runs in a child process and tells whether the child could take the lock.
bool OtherProcessAcquires(const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        std::_Exit(lock.Acquire(name) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, OneHolderAtATimeAcrossProcesses) {
    char folder[] = "/tmp/instance-lock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    const std::string name = "Whorlix Program(1)";
    EXPECT_EQ(InstanceLock::LockPath(name), std::string(folder) + "/Whorlix Program(1).lock");

    InstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(OtherProcessAcquires(name));
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(name)) << "a second holder in the same process is refused too";
    first.Release();
    EXPECT_TRUE(OtherProcessAcquires(name));
    EXPECT_TRUE(second.Acquire(name));
    second.Release();
    unlink(InstanceLock::LockPath(name).c_str());
    rmdir(folder);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
