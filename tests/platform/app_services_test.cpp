/*
 * Checks what the game asks of its platform: the system language, opening web addresses, the data
 * folder, and the quit, frame rate and orientation state. RecordingAppServices serves where only
 * the decision matters, since it notes requests without launching anything. The DesktopOpenAddress
 * fixture instead runs DesktopAppServices with PATH pointing at a small script, and gets the
 * script's arguments back through a named pipe. Environment variables are changed through
 * ScopedEnv for the length of a scope, and the test that installs its own services ends by
 * returning to the default.
 */
#include "platform/AppServices.h"
#include "tests/platform/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {

using test::LogCapture;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// The order is LC_ALL, LC_MESSAGES, LANG, and the first one that is set and not empty decides
// alone, even if it names a language with no match: de_DE ahead of ru_RU gives English. The whole
// language code has to match, so "ru" is Russian while "rup" and "r" are not.
TEST(SystemLanguage, FirstSetVariableDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "English"},
        {nullptr, nullptr, "ru_RU.UTF-8", "Russian"},
        {nullptr, nullptr, "en_US.UTF-8", "English"},
        {nullptr, nullptr, "ru", "Russian"},
        {nullptr, nullptr, "rup_RO.UTF-8", "English"}, // Aromanian, not Russian
        {nullptr, nullptr, "C", "English"},
        {nullptr, "ru_UA.UTF-8", "en_GB.UTF-8", "Russian"},
        {nullptr, "de_DE.UTF-8", "ru_RU.UTF-8", "English"},
        {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", "English"},
        {"ru_RU.KOI8-R", nullptr, "en_US.UTF-8", "Russian"},
        {"", "", "ru_RU.UTF-8", "Russian"}, // empty counts as not set
        {"", "C.UTF-8", "ru_RU.UTF-8", "English"},
        {nullptr, nullptr, "rw_RW", "English"},
        {nullptr, nullptr, "r", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + (c.lcMessages ? c.lcMessages : "-") + " / " +
                     (c.lang ? c.lang : "-"));
        // Each row is checked twice, as plain arguments and through the real environment. A null
        // has to leave the variable unset there, or the locale of the machine running the tests
        // would decide the row.
        EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
        ScopedEnv a("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages), l("LANG", c.lang);
        EXPECT_EQ(SystemLanguage(), c.expected);
    }
}

// An address needs http or https in any letter case, something after the two slashes, and no
// blanks or control characters. Shell characters are accepted, because the address is handed over
// as an argument and not as a command line.
TEST(OpenAddress, OnlyWebAddressesAreOpenable) {
    const char* good[] = {
        "https://example.com/page?x=1",
        "http://a",
        "HTTPS://EXAMPLE.COM",
        "https://example.com/;$(touch%20x)`id`",
    };
    const char* bad[] = {
        "",
        "https://",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com",
        "mailto:a@example.com",
        "market:details?id=x",
        "market://details?id=com.example.game", // store pages are opened by their web address
        "httpx://example.com",
        "https:/example.com",
        "-https://example.com",
        " https://example.com",
        "https://example.com/a b",
        "https://example.com/\n--help",
        "https://example.com/\t",
        "intent://scan#Intent;end",
    };
    for (const char* url : good) EXPECT_TRUE(IsOpenableAddress(url)) << url;
    for (const char* url : bad) EXPECT_FALSE(IsOpenableAddress(url)) << url;
    // These 5008 characters are all acceptable ones, so only the length can refuse them.
    EXPECT_FALSE(IsOpenableAddress("https://" + std::string(5000, 'a')));
}

TEST(OpenAddress, RecordingServicesKeepOnlyAcceptedAddresses) {
    RecordingAppServices app;
    LogCapture log;
    EXPECT_TRUE(app.OpenAddress("https://example.com/a"));
    EXPECT_FALSE(app.OpenAddress("file:///etc/passwd"));
    EXPECT_FALSE(app.OpenAddress("javascript:alert(1)\n[error] fake line"));
    EXPECT_FALSE(app.OpenAddress("market://details?id=x"));
    EXPECT_TRUE(app.OpenAddress("http://example.com/b"));
    EXPECT_EQ(app.LastOpenedAddress(), "http://example.com/b");
    EXPECT_EQ(app.OpenedAddresses(), (std::vector<std::string>{"https://example.com/a", "http://example.com/b"}));
    // One line for each of the three refusals; the two accepted addresses log nothing.
    ASSERT_EQ(log.lines.size(), 3u) << log.Joined();
    EXPECT_EQ(log.lines[1].find('\n'), std::string::npos) << "an outside address cannot forge log lines";
}

// Runs the desktop services against a stand-in xdg-open that writes its arguments to a pipe.
class DesktopOpenAddress : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin_);
        fifo_ = dir_ / "opened";
        // The pipe must exist before the script runs, because the shell's redirection would
        // otherwise create an ordinary file of that name.
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        const fs::path opener = bin_ / "xdg-open";
        // printf repeats its format for every argument, so a single argument x comes out as
        // "1|x|", and an address split in two would start with 2. It is built into the usual
        // shells, so the script works with nothing but bin_ on PATH.
        test::WriteFile(opener, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + fifo_.string() + "'\n");
        fs::permissions(opener, fs::perms::owner_all);
        // Opened now so that the stand-in's write never blocks for want of a reader.
        fd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        // A failed assertion in SetUp can end it before the pipe is opened, which leaves fd_ at
        // -1.
        if (fd_ >= 0) close(fd_);
    }
    // The stand-in's output: its argument count, then each argument, each followed by '|'.
    std::string NextOpened() {
        std::string text;
        char buffer[512];
        // A read of zero bytes means either that no writer has come yet or that the last one has
        // left. Once bytes have arrived it can only mean the latter, so the text is complete. A
        // negative result goes round to poll again.
        bool writerSeen = false;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // A guard against a hang, not a speed requirement.
            if (poll(&p, 1, 30000) <= 0) return text + "<timeout>";
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<size_t>(got));
                writerSeen = true;
            } else if (got == 0 && writerSeen) {
                return text;
            } else if (got == 0) {
                usleep(1000); // no writer yet: poll reports hang-up at once
            }
        }
    }

    // Declared first because bin_ is initialised from it, and members are built in the order of
    // declaration.
    TempDir dir_;
    fs::path bin_ = dir_ / "bin";
    fs::path fifo_;
    int fd_ = -1;
};

TEST_F(DesktopOpenAddress, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    // With only bin_ on PATH, an xdg-open installed on the machine cannot be picked up instead.
    ScopedEnv path("PATH", bin_.c_str());
    DesktopAppServices app;
    LogCapture log;
    EXPECT_FALSE(app.OpenAddress("file:///etc/passwd"));
    EXPECT_FALSE(app.OpenAddress("javascript:alert(1)"));
    // ${IFS} takes the place of a space, which the address check would refuse. The semicolon,
    // quotes and substitutions arrive unchanged only if no shell interprets them on the way.
    const std::string tricky = "https://example.com/;touch${IFS}" + (dir_ / "pwned").string() + ";'\"$(id)`id`";
    ASSERT_TRUE(app.OpenAddress(tricky));
    // The refused addresses never reached the opener: the first thing it saw is this one.
    EXPECT_EQ(NextOpened(), "1|" + tricky + "|");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_EQ(log.lines.size(), 2u) << log.Joined();
}

TEST_F(DesktopOpenAddress, AMissingOpenerIsReportedNotFatal) {
    TempDir empty;
    ScopedEnv path("PATH", empty.Path().c_str());
    DesktopAppServices app;
    LogCapture log;
    // False here means that a failed launch has to be known before OpenAddress returns, not just
    // that a process was started for it.
    EXPECT_FALSE(app.OpenAddress("https://example.com"));
    ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
    EXPECT_NE(log.lines[0].find("xdg-open"), std::string::npos);
}

TEST(DataDirectory, FollowsOverrideThenXdgThenHome) {
    TempDir dir;
    const std::string xdg = (dir / "xdg").string();
    const std::string home = (dir / "home").string();
    struct Case {
        std::optional<fs::path> overrideDir;
        const char* xdgDataHome;
        fs::path expected;
    };
    // The override is used exactly as given, while the other two bases get "velmora" added.
    // XDG_DATA_HOME counts only if it holds an absolute path: unset, empty and relative values all
    // fall through to HOME.
    const Case cases[] = {
        {dir / "given" / "deep" / "data", xdg.c_str(), dir / "given" / "deep" / "data"},
        {std::nullopt, xdg.c_str(), dir / "xdg" / "velmora"},
        {std::nullopt, nullptr, dir / "home" / ".local" / "share" / "velmora"},
        {std::nullopt, "", dir / "home" / ".local" / "share" / "velmora"},
        {std::nullopt, "relative/data", dir / "home" / ".local" / "share" / "velmora"},
    };
    ScopedEnv h("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        ScopedEnv x("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(DataDirectory(c.overrideDir), c.expected);
        // Nothing made these folders beforehand, so DataDirectory has to create missing parents as
        // well, three levels in the first row.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST(DataDirectory, AFolderThatCannotBeMadeIsLoggedAndReturned) {
    TempDir dir;
    // A plain file where a parent folder is needed makes creation fail for root too, unlike a
    // folder with its permissions removed.
    test::WriteFile(dir / "file", "x");
    LogCapture log;
    EXPECT_EQ(DataDirectory(dir / "file" / "data"), dir / "file" / "data");
    EXPECT_EQ(log.lines.size(), 1u) << log.Joined();
}

TEST(AppServicesState, QuitFrameRateAndOrientationAreRecorded) {
    RecordingAppServices app;
    EXPECT_FALSE(app.QuitRequested());
    app.Quit();
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_FALSE(app.IsRunningOnMobile());

    EXPECT_EQ(app.TargetFrameRate(), -1);
    LogCapture log;
    for (int fps : {60, -1, 30}) {
        app.SetTargetFrameRate(fps);
        EXPECT_EQ(app.TargetFrameRate(), fps);
    }
    // The valid values ended on 30, so a refused one must leave 30 in place. Of the values that
    // are not positive only -1, also the starting value, is accepted. Each refusal logs one line,
    // hence four in all.
    for (int bad : {0, -2, 1001, INT32_MIN}) {
        app.SetTargetFrameRate(bad);
        EXPECT_EQ(app.TargetFrameRate(), 30) << bad;
    }
    EXPECT_EQ(log.lines.size(), 4u);

    app.SetOrientation(ScreenOrientation::AutoRotation);
    app.SetAutoRotation({false, false, true, false});
    EXPECT_EQ(app.Orientation(), ScreenOrientation::AutoRotation);
    EXPECT_EQ(app.AllowedRotations(), (AutoRotation{false, false, true, false}));
}

TEST(AppServicesState, TheDefaultServicesNeverLaunchAnything) {
    EXPECT_NE(dynamic_cast<RecordingAppServices*>(&App()), nullptr);
    auto mine = std::make_shared<RecordingAppServices>();
    SetApp(mine);
    EXPECT_TRUE(App().OpenAddress("https://example.com"));
    EXPECT_EQ(mine->LastOpenedAddress(), "https://example.com");
    // Passing null brings back a recording default, so App() still has an object to return and
    // later calls no longer reach mine.
    SetApp(nullptr);
    EXPECT_NE(dynamic_cast<RecordingAppServices*>(&App()), nullptr);
}

} // namespace
} // namespace vm
