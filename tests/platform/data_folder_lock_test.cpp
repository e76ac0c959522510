// One process owns a data folder: a second is refused while the first lives, and the lock of a
// process killed with SIGKILL never blocks the next one.
#include "platform/DataFolderLock.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vm {
namespace {

// A child process that takes the lock, says so through the pipe, and waits to be killed.
pid_t HoldInChild(const std::filesystem::path& dir) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        DataFolderLock lock(dir);
        char held = lock.state() == DataFolderLock::State::Held ? 'y' : 'n';
        if (write(fds[1], &held, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(fds[1]);
    char held = 0;
    const bool told = read(fds[0], &held, 1) == 1 && held == 'y';
    close(fds[0]);
    if (!told) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST(DataFolderLock, OneHolderAtATimeAndAKilledHolderLetsGo) {
    test::TempDir dir;
    const pid_t child = HoldInChild(dir.Path());
    ASSERT_GT(child, 0);
    {
        DataFolderLock second(dir.Path());
        EXPECT_EQ(second.state(), DataFolderLock::State::InUse);
        EXPECT_EQ(second.holder(), static_cast<long>(child));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    DataFolderLock after(dir.Path());
    EXPECT_EQ(after.state(), DataFolderLock::State::Held);
    // While this process holds it, another process is refused in turn.
    const pid_t third = HoldInChild(dir.Path());
    EXPECT_EQ(third, -1);
}

TEST(DataFolderLock, ReleasedWhenTheHolderEnds) {
    test::TempDir dir;
    { DataFolderLock first(dir.Path()); ASSERT_EQ(first.state(), DataFolderLock::State::Held); }
    DataFolderLock again(dir.Path());
    EXPECT_EQ(again.state(), DataFolderLock::State::Held);
}

TEST(DataFolderLock, AFolderThatCannotHoldALockIsSaidSo) {
    test::TempDir dir;
    DataFolderLock none(dir / "missing");
    EXPECT_EQ(none.state(), DataFolderLock::State::Unavailable);
    EXPECT_NE(none.why().find("missing"), std::string::npos) << none.why();
}

} // namespace
} // namespace vm
