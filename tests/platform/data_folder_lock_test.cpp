// One process owns a data folder: a second is refused while the first lives, and the lock of a
// process killed with SIGKILL never blocks the next one.
#include "platform/DataFolderLock.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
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

// A holder that starts another program (a browser for a link) and is then killed: the program
// lives on, and the folder is free all the same. Returns the started program's id, or -1.
pid_t HoldAndStartAProgram(const std::filesystem::path& dir, pid_t* holder) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        DataFolderLock lock(dir);
        if (lock.state() != DataFolderLock::State::Held) _exit(2);
        // The pipe closes in the started program when its exec succeeds: then it holds only
        // what survived the exec.
        int started[2];
        if (pipe2(started, O_CLOEXEC) != 0) _exit(2);
        const pid_t program = fork();
        if (program == 0) {
            execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(started[1]);
        char c;
        while (read(started[0], &c, 1) > 0) {
        }
        if (write(fds[1], &program, sizeof program) != sizeof program) _exit(2);
        for (;;) pause();
    }
    close(fds[1]);
    pid_t program = -1;
    if (read(fds[0], &program, sizeof program) != sizeof program) program = -1;
    close(fds[0]);
    *holder = pid;
    return program;
}

TEST(DataFolderLock, AProgramStartedByTheHolderDoesNotKeepTheFolder) {
    test::TempDir dir;
    pid_t holder = -1;
    const pid_t program = HoldAndStartAProgram(dir.Path(), &holder);
    ASSERT_GT(holder, 0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, 0), 0) << "the started program still lives";
    DataFolderLock next(dir.Path());
    EXPECT_EQ(next.state(), DataFolderLock::State::Held);
    kill(program, SIGKILL);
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
