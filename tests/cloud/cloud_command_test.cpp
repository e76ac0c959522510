// --cloud-save and --cloud-load between two data folders through a real WebDAV server: the
// record arrives byte for byte, and every failure leaves the local record as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/MemoryPreferences.h"
#include "platform/SecretStore.h"
#include "progression/SaveDataBundle.h"
#include "tests/platform/TestSupport.h"
#ifdef VELMORA_NRBF_PEER
#include "tests/save/NrbfPeer.h"
#endif
#include "tests/save/SaveTestSupport.h"
#include "tests/support/WebDavServer.h"

extern char** environ;

namespace {

using namespace vm;
using namespace vm::test;
namespace fs = std::filesystem;

// Runs the game with `args`; `password` (when given) is its only way to the password.
int Velmora(const std::vector<std::string>& args, const char* password, const fs::path& log) {
    std::vector<std::string> words = {VELMORA_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("VELMORA_CLOUD_PASSWORD=", 0) != 0) env.push_back(*e);
    if (password) env.push_back(std::string("VELMORA_CLOUD_PASSWORD=") + password);
    // Builds that do not read the source tree find the content here (tests run in the source folder).
    if (!std::getenv("VELMORA_CONTENT")) env.push_back("VELMORA_CONTENT=" + (fs::current_path() / "content").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, VELMORA_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CloudCommand : public ::testing::Test {
protected:
    TempDir tmp;
    WebDavServer server{"player", "app-pass-2"};
    fs::path a = tmp / "A", b = tmp / "B", log = tmp / "log.txt";

    void SetUp() override { ASSERT_TRUE(server.Running()); }

    std::string Export(const fs::path& dataDir, const std::string& name) {
        const fs::path file = tmp / name;
        EXPECT_EQ(Velmora({"--data-dir", dataDir.string(), "--export-save", file.string()}, nullptr, log), 0);
        return ReadFile(file);
    }
    std::vector<std::string> Cloud(const char* what, const fs::path& dataDir, const std::string& url,
                                   const std::string& user = "player") {
        return {what, "--data-dir", dataDir.string(), "--cloud-url", url, "--cloud-user", user};
    }
    std::string Log() { return ReadFile(log); }
};

TEST_F(CloudCommand, ARecordSavedFromOneFolderLoadsIntoAnotherByteForByte) {
    // A has a record of its own; B starts with the defaults.
    SetPrefs(std::make_shared<MemoryPreferences>());
    const auto sample = SaveDataBundle::ToByteArray(SampleRecord(3));
    SetPrefs(nullptr);
    ASSERT_TRUE(sample);
    WriteFile(tmp / "sample.bin", std::string(sample->begin(), sample->end()));
    ASSERT_EQ(Velmora({"--data-dir", a.string(), "--import-save", (tmp / "sample.bin").string()}, nullptr, log), 0) << Log();
    const std::string fromA = Export(a, "a.bin");
    const std::string bBefore = Export(b, "b0.bin");
    ASSERT_NE(fromA, bBefore);

    ASSERT_EQ(Velmora(Cloud("--cloud-save", a, server.Url()), "app-pass-2", log), 0) << Log();
    EXPECT_EQ(ReadFile(server.Folder() / "save_game"), fromA);
#ifdef VELMORA_NRBF_PEER
    {
        // A real BinaryFormatter reads the saved game as the record A holds, field by field.
        std::ofstream expected(tmp / "expected.txt");
        const SaveData record = SampleRecord(3);
        for (const SaveDataField& f : SaveData::Fields()) expected << f.name << '\t' << Describe(record, f) << '\n';
        expected.close();
        std::string output;
        EXPECT_EQ(RunNrbfPeer(tmp.Path(), {"check", (server.Folder() / "save_game").string(), (tmp / "expected.txt").string(),
                                           SaveDataBundle::kLibraryName, (tmp / "again.bin").string()},
                              output),
                  0)
            << output;
    }
#endif
    ASSERT_EQ(Velmora(Cloud("--cloud-load", b, server.Url()), "app-pass-2", log), 0) << Log();
    EXPECT_EQ(Export(b, "b1.bin"), fromA);
    // Saved again: still the one saved game.
    ASSERT_EQ(Velmora(Cloud("--cloud-save", b, server.Url()), "app-pass-2", log), 0) << Log();
    EXPECT_EQ(server.Names(), std::vector<std::string>{"save_game"});
    EXPECT_EQ(Log().find("app-pass-2"), std::string::npos);
}

// The same through the game's own cloud panel, driven by pointer scripts in headless runs of the
// real start scene: open the pause menu in a fight, open the panel, sign in, save or load.
TEST_F(CloudCommand, ThePanelCarriesTheRecordFromOneFolderToAnother) {
    SetPrefs(std::make_shared<MemoryPreferences>());
    SaveData record = SaveData::Defaults();
    record.souls = 4321;
    record.difficulty = 2;
    record.unlockedKatana = true;
    record.chosenLanguage = "English";
    const auto bytes = SaveDataBundle::ToByteArray(record);
    SetPrefs(nullptr);
    ASSERT_TRUE(bytes);
    WriteFile(tmp / "record.bin", std::string(bytes->begin(), bytes->end()));
    ASSERT_EQ(Velmora({"--data-dir", a.string(), "--import-save", (tmp / "record.bin").string()}, nullptr, log), 0) << Log();

    // Game seconds pass much faster than real ones headless: the gaps leave the server time.
    auto script = [&](const char* name, const char* action) {
        const fs::path file = tmp / name;
        WriteFile(file, std::string("3 tap Play\n8 key escape\n9 tap OpenPanel\n10 tap SignIn\n30 tap ") + action + "\n");
        return file.string();
    };
    auto run = [&](const fs::path& dataDir, const std::string& input) {
        return Velmora({"--headless", "--seconds", "50", "--seed", "7", "--consent", "personalised", "--data-dir",
                        dataDir.string(), "--cloud-url", server.Url(), "--cloud-user", "player", "--input", input,
                        "--events", (dataDir.string() + ".events")},
                       "app-pass-2", log);
    };
    ASSERT_EQ(run(a, script("save.txt", "saveToCloud")), 0) << Log();
    ASSERT_TRUE(fs::exists(server.Folder() / "save_game")) << Log();
    const std::string fromA = Export(a, "a.bin");
    EXPECT_EQ(ReadFile(server.Folder() / "save_game"), fromA);
    ASSERT_NE(Export(b, "b0.bin"), fromA);

    ASSERT_EQ(run(b, script("load.txt", "loadFromCloud")), 0) << Log();
    EXPECT_EQ(Export(b, "b1.bin"), fromA);
    const std::string events = ReadFile(b.string() + ".events");
    EXPECT_NE(events.find(R"("op":"load","status":"Success")"), std::string::npos) << events.substr(0, 2000);
    EXPECT_EQ(Log().find("app-pass-2"), std::string::npos);
    EXPECT_EQ(events.find("app-pass-2"), std::string::npos);
    for (const fs::path& dir : {a, b}) {
        for (const auto& f : fs::recursive_directory_iterator(dir)) {
            if (!f.is_regular_file()) continue;
            EXPECT_EQ(ReadFile(f.path()).find("app-pass-2"), std::string::npos) << f.path();
        }
    }
}

TEST_F(CloudCommand, FailuresExitWithTheirCodeAndChangeNothingLocally) {
    const std::string before = Export(b, "before.bin");
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* password;
        int code;
        std::string onServer; // put in save_game first (empty: nothing)
    };
    const std::vector<Case> cases = {
        {"no saved game yet", Cloud("--cloud-load", b, server.Url()), "app-pass-2", 1, ""},
        {"wrong password", Cloud("--cloud-load", b, server.Url()), "wrong", 1, "x"},
        {"wrong user", Cloud("--cloud-save", b, server.Url(), "other"), "app-pass-2", 1, ""},
        {"nobody listening", Cloud("--cloud-load", b, closed), "app-pass-2", 1, ""},
        {"not a record", Cloud("--cloud-load", b, server.Url()), "app-pass-2", 2, "this is not a save record"},
        {"no password", Cloud("--cloud-load", b, server.Url()), nullptr, 2, ""},
        {"plain http elsewhere", Cloud("--cloud-load", b, "http://example.org/dav/"), "app-pass-2", 2, ""},
        {"password in the address", Cloud("--cloud-load", b, "https://player:app-pass-2@example.org/"), "app-pass-2", 2, ""},
        {"no user", {"--cloud-load", "--data-dir", b.string(), "--cloud-url", server.Url()}, "app-pass-2", 2, ""},
        {"both directions", {"--cloud-load", "--cloud-save", "--cloud-url", server.Url(), "--cloud-user", "p"}, "app-pass-2", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(server.Folder() / "save_game");
        if (!c.onServer.empty()) WriteFile(server.Folder() / "save_game", c.onServer);
        EXPECT_EQ(Velmora(c.args, c.password, log), c.code) << Log();
        EXPECT_EQ(Export(b, "after.bin"), before);
        // A failed save leaves the server as it was too.
        if (c.onServer.empty()) {
            EXPECT_FALSE(fs::exists(server.Folder() / "save_game"));
        }
    }
}

// The password given in the environment is gone from it as soon as the program runs: the
// environment block the kernel shows (/proc/PID/environ, what a child would inherit) no longer
// holds it while the game plays.
TEST_F(CloudCommand, ThePasswordLeavesTheEnvironmentBeforeTheGameRuns) {
    std::vector<std::string> words = {VELMORA_BINARY, "--headless", "--seconds", "100000", "--data-dir", a.string(),
                                      "--cloud-url", server.Url(), "--cloud-user", "player"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"VELMORA_CLOUD_PASSWORD=Env-Secret-4711", "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy", "HOME=" + tmp.Path().string()};
    env.push_back("VELMORA_CONTENT=" + std::string(std::getenv("VELMORA_CONTENT") ? std::getenv("VELMORA_CONTENT")
                                                                                  : (fs::current_path() / "content").c_str()));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VELMORA_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the run has started (it says where its data folder is), look at its environment.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Log().find("data folder") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string environBlock = ReadFile(fs::path("/proc") / std::to_string(pid) / "environ");
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_NE(Log().find("data folder"), std::string::npos) << Log();
    EXPECT_NE(environBlock.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << "the environment was read";
    EXPECT_EQ(environBlock.find("Env-Secret-4711"), std::string::npos);
}

// In a process of its own: taking the secret leaves no copy in the environment and makes the
// process non-dumpable, so no core file holds it.
TEST(CloudPassword, TakingItLeavesNoCopyAndSwitchesCoreDumpsOff) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("VELMORA_TEST_SECRET", "Fork-Secret-99", 1);
        char* block = std::getenv("VELMORA_TEST_SECRET");
        const bool dumpableBefore = prctl(PR_GET_DUMPABLE) == 1;
        const std::string got = TakeSecretFromEnvironment("VELMORA_TEST_SECRET");
        const bool overwritten = std::string(block, 14).find("Fork-Secret-99") == std::string::npos;
        const std::string report = std::string(got == "Fork-Secret-99" ? "got " : "lost ") +
                                   (std::getenv("VELMORA_TEST_SECRET") ? "still-set " : "unset ") +
                                   (overwritten ? "overwritten " : "kept ") + (dumpableBefore ? "was-dumpable " : "") +
                                   (prctl(PR_GET_DUMPABLE) == 0 ? "no-dumps" : "dumps");
        (void)!write(fds[1], report.data(), report.size());
        _exit(0);
    }
    close(fds[1]);
    char buf[256] = {};
    std::string report;
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(report, "got unset overwritten was-dumpable no-dumps");
    EXPECT_EQ(TakeSecretFromEnvironment("VELMORA_NO_SUCH_SECRET"), "");
}

} // namespace
