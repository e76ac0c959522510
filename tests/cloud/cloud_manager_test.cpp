// The cloud save's managers over a real WebDAV server: every path ends with the tap blocker and
// the busy animation hidden, the panel's controls follow the account and the cloud, a load
// replaces the record only with a record, and failures leave the local record as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/SceneKit.h"
#include "engine/core/Engine.h"
#include "flow/Preserver.h"
#include "platform/MemoryPreferences.h"
#include "platform/WebDavSavedGames.h"
#include "progression/GameSaveManager.h"
#include "ui/ManagerGPG.h"
#include "progression/SaveDataBundle.h"
#include "tests/platform/TestSupport.h"
#include "tests/save/SaveTestSupport.h"
#include "tests/support/WebDavServer.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"

namespace {

using namespace vm;
using Clock = std::chrono::steady_clock;

class CloudManagers : public ::testing::Test {
protected:
    vm::test::WebDavServer server{"player", "app-pass-3"};
    Engine eng;
    ManagerGPG* gpg = nullptr;
    GameObject *panel = nullptr, *blocker = nullptr, *busy = nullptr, *restart = nullptr;
    Button *save = nullptr, *load = nullptr;
    UIText* line = nullptr;
    std::shared_ptr<WebDavSavedGames> cloud;

    void SetUp() override {
        ASSERT_TRUE(server.Running());
        SetPrefs(std::make_shared<MemoryPreferences>());
        WebDavOptions quick;
        quick.connectTimeoutMs = 500;
        quick.requestTimeoutMs = 1500;
        cloud = std::make_shared<WebDavSavedGames>(std::make_shared<MemorySecretStore>(), quick);
        SetSavedGames(cloud);
        eng.SetBuildList({{"Startup", [this] { Build(); }}});
        eng.LoadSceneNow(0);
        eng.Frame(1 / 60.f);
        GameSaveManager::Instance().isGoingToSave = false;
    }
    void TearDown() override {
        SetSavedGames(nullptr);
        cloud.reset();
        SetPrefs(nullptr);
    }

    void Build() {
        GameObject* m = eng.CreateObject("Managers");
        m->AddComponent<Preserver>();
        m->AddComponent<SaveDataBundle>();
        auto* ui = m->AddComponent<ManagerUserInterface>();
        gpg = m->AddComponent<ManagerGPG>();
        GameObject* canvas = kit::Canvas("Cloud", 200, m);
        panel = kit::Fill(canvas, "SaveManagerUI");
        blocker = kit::Fill(canvas, "SaveLoadTapBlocker");
        busy = kit::Fill(canvas, "SavingLoadingAnimation");
        restart = kit::Fill(canvas, "PleaseRestart");
        save = kit::Fill(panel, "saveToCloud")->AddComponent<Button>();
        load = kit::Fill(panel, "loadFromCloud")->AddComponent<Button>();
        line = kit::Fill(panel, "errorLine")->AddComponent<UIText>();
        save->interactable = load->interactable = false;
        blocker->SetActive(false);
        busy->SetActive(false);
        restart->SetActive(false);
        ui->pleaseRestartUI = restart;
        gpg->SaveManagerUI = panel;
        gpg->SaveLoadTapBlocker = blocker;
        gpg->SavingLoadingAnimation = busy;
        gpg->saveToCloud = save;
        gpg->loadFromCloud = load;
        gpg->errorLine = line;
    }

    // Frames on the game's clock until the service has delivered everything (the server
    // itself runs on real time).
    void Settle() {
        const auto until = Clock::now() + std::chrono::seconds(20);
        int frames = 0;
        while ((cloud->Busy() || frames < 2) && Clock::now() < until) {
            eng.Frame(1 / 60.f);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(cloud->Busy());
    }
    void SignIn(const std::string& password = "app-pass-3") {
        gpg->SetAccount(server.Url(), "player", password);
        gpg->ConnectToGPGS();
        EXPECT_TRUE(busy->activeSelf());
        Settle();
    }
    void ExpectIdle() {
        EXPECT_FALSE(blocker->activeSelf());
        EXPECT_FALSE(busy->activeSelf());
    }
};

TEST_F(CloudManagers, SignInSetsTheControlsFromTheAccountAndTheCloud) {
    struct Case {
        const char* what;
        std::string password;
        std::string onServer; // "" = no saved game
        bool canSave, canLoad;
        std::string line;
    };
    const Case cases[] = {
        {"no saved game", "app-pass-3", "", true, false, ""},
        {"wrong password", "wrong", "bytes", false, false, "Wrong user name or app password"},
        {"a saved game", "app-pass-3", "bytes", true, true, ""},
        // A failed sign-in changes the save control only.
        {"wrong password again", "wrong", "", false, true, "Wrong user name or app password"},
        {"right again", "app-pass-3", "", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(server.Folder() / "save_game");
        if (!c.onServer.empty()) vm::test::WriteFile(server.Folder() / "save_game", c.onServer);
        SignIn(c.password);
        EXPECT_EQ(save->interactable, c.canSave);
        EXPECT_EQ(load->interactable, c.canLoad);
        EXPECT_EQ(line->text, c.line);
        ExpectIdle();
    }
    // The address and user are remembered, the password is not.
    EXPECT_EQ(Prefs().GetString(ManagerGPG::kAddressKey), server.Url());
    EXPECT_EQ(Prefs().GetString(ManagerGPG::kUserKey), "player");
    auto* stored = dynamic_cast<MemoryPreferences*>(&Prefs());
    ASSERT_NE(stored, nullptr);
    for (const char* key : {"Cloud Password", "Password"}) EXPECT_FALSE(Prefs().HasKey(key));
}

TEST_F(CloudManagers, SaveThenLoadGivesTheRecordBackFieldByField) {
    SignIn();
    const SaveData sample = SampleRecord(1);
    SaveDataBundle::saveData = sample;
    LogCapture log;
    gpg->SaveToCloud();
    EXPECT_TRUE(blocker->activeSelf());
    EXPECT_TRUE(busy->activeSelf());
    Settle();
    ExpectIdle();
    EXPECT_FALSE(panel->activeSelf()); // a save closes the panel
    EXPECT_TRUE(load->interactable);
    EXPECT_EQ(vm::test::ReadFile(server.Folder() / "save_game").size(), SaveDataBundle::ToByteArray(sample)->size());
    // Saved twice: still one saved game.
    gpg->SaveToCloud();
    Settle();
    EXPECT_EQ(server.Names(), std::vector<std::string>{"save_game"});

    panel->SetActive(true);
    SaveDataBundle::saveData = SaveData::Defaults();
    gpg->LoadFromCloud();
    Settle();
    ExpectIdle();
    ExpectSameRecord(SaveDataBundle::SaveData(), sample);
    EXPECT_TRUE(restart->activeSelf());
    // The store holds the loaded record too.
    SaveDataBundle::CreateRecord();
    ExpectSameRecord(SaveDataBundle::SaveData(), sample);

    auto has = [&](const std::string& text) {
        for (const auto& l : log.lines)
            if (l.text == text) return true;
        return false;
    };
    EXPECT_TRUE(has("Saving progress to the cloud... filename: save_game"));
    EXPECT_TRUE(has("Game  written"));
    EXPECT_TRUE(has("Loading progress from the cloud... filename: save_game"));
    EXPECT_TRUE(has("SaveGameLoaded, success=Success"));
    EXPECT_TRUE(has("There was some data!"));
}

TEST_F(CloudManagers, LoadsThatBringNoRecordChangeNothing) {
    SignIn();
    struct Case {
        const char* what;
        std::optional<std::string> onServer;
        std::string log, line;
    };
    const Case cases[] = {
        {"empty saved game", std::string(), "Data is empty, there is no previously saved game!",
         "There is no saved game in the cloud"},
        {"not a record", std::string("<html>quota exceeded</html>"), "Error when reading stream: ",
         "The cloud file is not a Velmora save"},
        {"no saved game", std::nullopt, "Data is empty, there is no previously saved game!",
         "There is no saved game in the cloud"},
    };
    SaveData mine = SampleRecord(2);
    mine.chosenLanguage = "English";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(server.Folder() / "save_game");
        if (c.onServer) vm::test::WriteFile(server.Folder() / "save_game", *c.onServer);
        SaveDataBundle::saveData = mine;
        LogCapture log;
        gpg->LoadFromCloud();
        Settle();
        ExpectIdle();
        ExpectSameRecord(SaveDataBundle::SaveData(), mine);
        EXPECT_FALSE(restart->activeSelf());
        EXPECT_EQ(line->text, c.line);
        bool found = false;
        for (const auto& l : log.lines) found = found || l.text.rfind(c.log, 0) == 0;
        // The byte form's own complaint is a development line.
        const bool devOnly = c.log.rfind("Error when reading stream", 0) == 0;
        if (!devOnly || Log::IsDevelopmentBuild()) {
            EXPECT_TRUE(found) << c.log;
        }
    }
}

TEST_F(CloudManagers, WithoutSignInSaveAndLoadEndAtOnceAndWriteNothing) {
    LogCapture log;
    for (bool saving : {true, false}) {
        if (saving) gpg->SaveToCloud();
        else gpg->LoadFromCloud();
        ExpectIdle(); // in the same frame
        EXPECT_EQ(line->text, "Sign in first");
    }
    Settle();
    EXPECT_TRUE(server.Names().empty());
    int notAuthenticated = 0;
    for (const auto& l : log.lines) notAuthenticated += l.text == "SaveToCloud: Not authenticated!";
    EXPECT_EQ(notAuthenticated, Log::IsDevelopmentBuild() ? 2 : 0);
}

TEST_F(CloudManagers, AServerThatDiesMidRequestLeavesEverythingAsItWas) {
    SignIn();
    vm::test::WriteFile(server.Folder() / "save_game", "whatever");
    SaveData mine = SampleRecord(4);
    mine.chosenLanguage = "Russian"; // the player's line follows the language
    SaveDataBundle::saveData = mine;
    SaveDataBundle::saveData.Save();
    Prefs().Flush();
    server.Freeze();
    gpg->LoadFromCloud();
    // The request is on its way to a server that takes it and never answers; then it dies.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    eng.Frame(1 / 60.f);
    EXPECT_TRUE(blocker->activeSelf());
    server.Kill();
    Settle();
    ExpectIdle();
    EXPECT_TRUE(panel->activeSelf());
    ExpectSameRecord(SaveDataBundle::SaveData(), mine);
    SaveDataBundle::CreateRecord();
    ExpectSameRecord(SaveDataBundle::SaveData(), mine);
    EXPECT_FALSE(restart->activeSelf());
    EXPECT_FALSE(line->text.empty());

    gpg->SaveToCloud(); // nobody there any more
    Settle();
    ExpectIdle();
    EXPECT_EQ(line->text, "Нет связи с облаком");
}

TEST_F(CloudManagers, ThePickerLoadsTheChosenGameAndClosingItChangesNothing) {
    SignIn();
    const SaveData theirs = SampleRecord(5);
    const auto bytes = SaveDataBundle::ToByteArray(theirs);
    ASSERT_TRUE(bytes);
    vm::test::WriteFile(server.Folder() / "save_game", std::string(bytes->begin(), bytes->end()));
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "closed");
        SaveDataBundle::saveData = SaveData::Defaults();
        std::string title;
        std::vector<SavedGameMetadata> listed;
        cloud->SetPickerPresenter([&](const PickerOptions& o, const std::vector<SavedGameMetadata>& games, PickerChoice done) {
            title = o.title;
            listed = games;
            if (choose) done(SelectUIStatus::SavedGameSelected, games.at(0));
            else done(SelectUIStatus::UserClosedUI, {});
        });
        LogCapture log;
        gpg->ShowGPGSaveUI();
        Settle();
        ExpectIdle();
        EXPECT_EQ(title, "player's Velmora Saved Progress");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].size, static_cast<std::int64_t>(bytes->size()));
        if (choose) {
            ExpectSameRecord(SaveDataBundle::SaveData(), theirs);
        } else {
            ExpectSameRecord(SaveDataBundle::SaveData(), SaveData::Defaults());
            bool logged = false;
            for (const auto& l : log.lines) logged = logged || l.text == "UserClosedUI";
            EXPECT_TRUE(logged);
        }
    }
}

// The panel as the game builds it from its screen file.
class CloudPanel : public ::testing::Test {
protected:
    vm::test::WebDavServer server{"player", "app-pass-3"};
    Engine eng;
    ManagerGPG* gpg = nullptr;
    GameObject* panel = nullptr;
    std::shared_ptr<WebDavSavedGames> cloud;

    void SetUp() override {
        ASSERT_TRUE(server.Running());
        SetPrefs(std::make_shared<MemoryPreferences>());
        cloud = std::make_shared<WebDavSavedGames>(std::make_shared<MemorySecretStore>());
        SetSavedGames(cloud);
        eng.SetBuildList({{"Startup", [this] {
                               GameObject* m = eng.CreateObject("Managers");
                               m->AddComponent<SaveDataBundle>();
                               m->AddComponent<ManagerUserInterface>();
                               gpg = m->AddComponent<ManagerGPG>();
                               gpg->RegisterHandlers();
                               panel = gpg->BuildPanel(kit::Canvas("Cloud", 200, m));
                           }}});
        eng.LoadSceneNow(0);
        eng.Frame(1 / 60.f);
        SaveDataBundle::saveData.chosenLanguage = "English";
    }
    void TearDown() override {
        SetSavedGames(nullptr);
        cloud.reset();
        SetPrefs(nullptr);
    }
    void Settle() {
        const auto until = Clock::now() + std::chrono::seconds(20);
        for (int frames = 0; (cloud->Busy() || frames < 2) && Clock::now() < until; ++frames) {
            eng.Frame(1 / 60.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Active(const char* name) {
        GameObject* o = screens::Find(panel, name);
        return o && o->activeInHierarchy();
    }
    void Press(const char* handler) { ASSERT_TRUE(screens::Handlers::Call(handler, {})) << handler; }
};

TEST_F(CloudPanel, SignInSaveListAndDeleteThroughThePanelsNodes) {
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    for (const char* name : {"SaveLoadTapBlocker", "SavingLoadingAnimation", "saveToCloud", "loadFromCloud", "errorLine",
                             "cloudAddress", "cloudUser", "cloudPassword", "SignIn", "ShowGPGSaveUI", "picker",
                             "PickerLoad", "PickerDelete", "PickerClose", "ClosePanel"})
        EXPECT_NE(screens::Find(panel, name), nullptr) << name;
    Press("ManagerGPG.OpenPanel");
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(gpg->saveToCloud.get()->interactable);
    EXPECT_FALSE(gpg->loadFromCloud.get()->interactable);

    gpg->cloudAddress.get()->SetText(server.Url());
    gpg->cloudUser.get()->SetText("player");
    gpg->cloudPassword.get()->SetText("wrong");
    Press("ManagerGPG.SignIn");
    EXPECT_TRUE(gpg->cloudPassword.get()->text().empty()); // taken at once, not left in the field
    Settle();
    EXPECT_EQ(gpg->errorLine.get()->text, "Wrong user name or app password");
    EXPECT_FALSE(Active("SavingLoadingAnimation"));

    gpg->cloudPassword.get()->SetText("app-pass-3");
    Press("ManagerGPG.SignIn");
    Settle();
    EXPECT_EQ(gpg->errorLine.get()->text, "");
    EXPECT_TRUE(gpg->saveToCloud.get()->interactable);
    EXPECT_FALSE(gpg->loadFromCloud.get()->interactable); // nothing saved yet

    Press("ManagerGPG.SaveToCloud");
    EXPECT_TRUE(Active("SaveLoadTapBlocker"));
    Settle();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(std::filesystem::exists(server.Folder() / "save_game"));

    Press("ManagerGPG.OpenPanel");
    EXPECT_EQ(gpg->cloudAddress.get()->text(), server.Url());
    Press("ManagerGPG.ShowGPGSaveUI");
    Settle();
    ASSERT_TRUE(Active("picker"));
    EXPECT_EQ(gpg->pickerTitle.get()->text, "player's Velmora Saved Progress");
    const std::string entry = gpg->pickerEntryText.get()->text;
    EXPECT_EQ(entry.rfind("save_game   ", 0), 0u) << entry;
    EXPECT_NE(entry.find(" UTC   2.9 KB"), std::string::npos) << entry;

    Press("ManagerGPG.PickerDelete");
    Settle();
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "save_game"));
    EXPECT_FALSE(Active("pickerEntry"));
    EXPECT_TRUE(Active("pickerEmpty"));
    EXPECT_FALSE(gpg->loadFromCloud.get()->interactable);
    const SaveData before = SaveDataBundle::SaveData();
    Press("ManagerGPG.PickerLoad"); // nothing left to load
    Press("ManagerGPG.PickerClose");
    Settle();
    EXPECT_FALSE(Active("picker"));
    EXPECT_FALSE(Active("SaveLoadTapBlocker"));
    EXPECT_FALSE(Active("SavingLoadingAnimation"));
    ExpectSameRecord(SaveDataBundle::SaveData(), before);
    Press("ManagerGPG.ClosePanel");
    EXPECT_FALSE(panel->activeSelf());
}

// An address with the user and password in it: refused before it goes anywhere. Neither the
// preferences nor the service keep it, the field keeps the address without them, and one that
// an older version stored is forgotten at the next start.
TEST_F(CloudPanel, AnAddressCarryingAPasswordIsStoredNowhere) {
    Press("ManagerGPG.OpenPanel");
    const std::string port = std::to_string(server.Port());
    const std::string withPassword = "http://player:app-pass-3@127.0.0.1:" + port + "/";
    gpg->cloudAddress.get()->SetText(withPassword);
    gpg->cloudUser.get()->SetText("player");
    Press("ManagerGPG.SignIn");
    Settle();
    EXPECT_FALSE(cloud->IsSignedIn());
    EXPECT_EQ(gpg->errorLine.get()->text, "Put the user name and password in their own fields, not in the address");
    EXPECT_EQ(gpg->cloudAddress.get()->text(), server.Url());
    EXPECT_EQ(Prefs().GetString(ManagerGPG::kAddressKey).find("app-pass-3"), std::string::npos);
    EXPECT_EQ(cloud->AccountAddress().find("app-pass-3"), std::string::npos);

    Prefs().SetString(ManagerGPG::kAddressKey, withPassword); // as an older version kept it
    SetSavedGames(cloud = std::make_shared<WebDavSavedGames>(std::make_shared<MemorySecretStore>()));
    eng.LoadSceneNow(0);
    eng.Frame(1 / 60.f);
    Settle();
    EXPECT_EQ(Prefs().GetString(ManagerGPG::kAddressKey), server.Url());
    EXPECT_EQ(cloud->AccountAddress(), "");
    Press("ManagerGPG.OpenPanel");
    EXPECT_EQ(gpg->cloudAddress.get()->text().find("app-pass-3"), std::string::npos);
}

// What the panel says is what happened: a missing folder is not "no saved game", and the
// password hint tells where this machine keeps a password.
TEST_F(CloudPanel, MessagesSayWhatHappened) {
    Settle();
    Press("ManagerGPG.OpenPanel");
    EXPECT_EQ(screens::FindComponent<UIText>(panel, "cloudPasswordHint")->text, "kept until the game closes")
        << "no keyring here: the password lives only in memory";
    gpg->cloudAddress.get()->SetText(server.Url() + "no/such/");
    gpg->cloudUser.get()->SetText("player");
    gpg->cloudPassword.get()->SetText("app-pass-3");
    Press("ManagerGPG.SignIn");
    Settle();
    EXPECT_EQ(gpg->errorLine.get()->text, "The cloud folder does not exist: create it first");
    const std::pair<SavedGameStatus, const char*> texts[] = {
        {SavedGameStatus::AccessRefused, "The cloud refuses this user access to the folder"},
        {SavedGameStatus::CloudFull, "The cloud is full"},
        {SavedGameStatus::AuthenticationFailed, "Wrong user name or app password"},
    };
    for (const auto& [status, text] : texts) EXPECT_EQ(ManagerGPG::ProblemText(status), text);
}

TEST(CloudPanelText, TheEntryShowsTimeAndSizeInThePlayersLanguage) {
    SavedGameMetadata g;
    g.fileName = "save_game";
    g.lastModified = 1798204730;
    struct Case {
        const char* language;
        std::int64_t size;
        const char* text;
    };
    const Case cases[] = {
        {"English", 2932, "save_game   25.12.2026 13:18 UTC   2.9 KB"},
        {"Russian", 2932, "save_game   25.12.2026 13:18 UTC   2,9 КБ"},
        {"English", 512, "save_game   25.12.2026 13:18 UTC   512 B"},
    };
    const std::string language = SaveDataBundle::saveData.chosenLanguage;
    for (const Case& c : cases) {
        SaveDataBundle::saveData.chosenLanguage = c.language;
        g.size = c.size;
        EXPECT_EQ(ManagerGPG::EntryText(g), c.text);
    }
    SaveDataBundle::saveData.chosenLanguage = language;
}

} // namespace
