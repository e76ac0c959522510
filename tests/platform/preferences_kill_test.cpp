// A store killed at any moment of a flush must reopen with a whole record: the last flush that
// reported success, or a later one, never a mixture.
#include "platform/SqlitePreferences.h"
#include "tests/platform/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vm {
namespace {

constexpr int kKeys = 150;
constexpr int kRounds = 30;

std::string KeyName(int i) { return "Unlocked " + std::to_string(i); }

// The child: bumps the counter, writes it under every key, flushes, reports, forever.
[[noreturn]] void FlushForever(const std::filesystem::path& file, int reportFd) {
    SqlitePreferences prefs(file);
    int counter = prefs.GetInt(KeyName(0));
    for (int i = 0; i < 1000000; ++i) {
        ++counter;
        for (int k = 0; k < kKeys; ++k) prefs.SetInt(KeyName(k), counter);
        if (!prefs.Flush()) _exit(3);
        if (write(reportFd, &counter, sizeof counter) != static_cast<ssize_t>(sizeof counter)) _exit(4);
    }
    _exit(0);
}

// Blocks until the child has reported `count` more flushes; false if it died first.
bool AwaitReports(int fd, int count, int& last) {
    for (int i = 0; i < count; ++i) {
        int value = 0;
        ssize_t got;
        while ((got = read(fd, &value, sizeof value)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof value)) return false;
        last = value;
    }
    return true;
}

void DrainReports(int fd, int& last) {
    int value = 0;
    while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) last = value;
}

// Never leaves a child behind, even when an assertion ends the test early.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST(SqlitePreferencesKill, EveryKillLeavesAWholeRecordThatNeverGoesBack) {
    test::TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    int lastReported = 0; // the child said this flush succeeded
    int lastSeen = 0;     // what the previous reopen found
    int killsMidFlush = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::SetQuiet(true);
            close(fds[0]);
            FlushForever(file, fds[1]);
        }
        close(fds[1]);
        ChildGuard guard{child};
        // Kill points spread over the flush cycle: after a few flushes, then a pause that
        // differs from round to round.
        ASSERT_TRUE(AwaitReports(fds[0], 1 + round % 3, lastReported)) << "the child stopped by itself";
        usleep(static_cast<useconds_t>((round * 1237) % 4000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        guard.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        DrainReports(fds[0], lastReported);
        close(fds[0]);
        std::error_code ec;
        if (std::filesystem::file_size(dir / "prefs.sqlite3-journal", ec) > 0 && !ec) ++killsMidFlush;

        test::LogCapture log;
        SqlitePreferences prefs(file);
        EXPECT_TRUE(log.lines.empty()) << log.Joined();
        ASSERT_EQ(prefs.Keys().size(), static_cast<size_t>(kKeys));
        const int value = prefs.GetInt(KeyName(0));
        for (int k = 1; k < kKeys; ++k) ASSERT_EQ(prefs.GetInt(KeyName(k)), value) << KeyName(k);
        EXPECT_GE(value, lastReported) << "a flush that reported success was lost";
        EXPECT_GE(value, lastSeen);
        EXPECT_LE(value, lastReported + 1) << "at most the flush in progress can be extra";
        lastSeen = value;
    }
    RecordProperty("kills_during_a_flush", killsMidFlush);
}

} // namespace
} // namespace vm
