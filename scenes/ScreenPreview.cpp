/*
 * Draws screens to PNG files in English and Russian, optionally with layout lines beside them.
 * Most screens are built alone from their preview data, one temporary scene per picture. Three
 * screens that need a live owner come afterwards from the real game, which is started, given a
 * prepared record and driven by taps. Both passes step fixed frames and count what was saved. The
 * second pass replaces the build list and the preferences store, so it has to run last.
 */
#include "scenes/ScreenPreview.h"

#include <filesystem>
#include <fstream>

#include "rules/Names.h"
#include "ui/SceneKit.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "progression/SaveDataBundle.h"
#include "engine/ui/RectTransform.h"
#include "ui/Screens.h"
#include "scenes/LayoutReport.h"
#include "scenes/Game.h"
#include "engine/core/Input.h"
#include "engine/ui/UI.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "platform/MemoryPreferences.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "rules/ManagerSettings.h"
#include "ui/GoalSelectionUI.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UICustomization.h"
#include "ui/UIPause.h"

#include <algorithm>

using namespace vm;

namespace {

// Each screen stands on the layer it has in the game, over a fitting background.
void ShowNode(GameObject* root, GameObject* layer, const std::string& node) {
    // Switches on the node and its parents up to the layer, because a node stays hidden while a
    // parent is off. A name that is not found changes nothing.
    if (GameObject* o = screens::Find(root, node))
        for (GameObject* up = o; up && up != layer; up = up->parent()) up->SetActive(true);
}

// variant -1 is the screen as it opens; others are the preview's variants.
void BuildPreview(const std::string& name, int variant) {
    // Order matters here: the root is built first, then nodes are shown, copies and nested screens
    // added, the variant laid over that, and the texts set last. A failed build leaves just the
    // camera, backdrop and empty layer.
    Engine& eng = Engine::Get();
    GameObject* cam = eng.CreateObject("Main Camera");
    cam->tag = Names::Tag::MainCamera;
    cam->transform.localPosition = {0, 0, -10};
    auto* c = cam->AddComponent<Camera>();
    c->orthographicSize = 5;
    c->backgroundColor = {0.09f, 0.1f, 0.14f, 1};
    const screens::Preview p = screens::ReadPreview(name);
    if (!p.background.empty()) {
        GameObject* back = kit::Canvas("Backdrop Canvas", -100);
        kit::Image(kit::Fill(back, "Backdrop"), p.background);
    }
    GameObject* layer = kit::Canvas("Screen Canvas", 100);
    screens::BuildOptions opt;
    opt.checkHandlers = false; // the owners are not there; their names are checked in the game
    GameObject* root = screens::Build(name, layer, opt);
    if (!root) return;
    root->SetActive(true);
    for (const std::string& node : p.show) ShowNode(root, layer, node);
    // Repeats a template node, as a list owner would fill its list. An entry whose source or
    // target is not found is skipped.
    for (const auto& c : p.copies) {
        GameObject* from = screens::Find(root, c.node);
        GameObject* into = screens::Find(root, c.into);
        if (!from || !into) continue;
        for (int k = 0; k < c.count; ++k) eng.Instantiate(from, into)->SetActive(true);
    }
    for (const auto& b : p.builds) {
        GameObject* into = screens::Find(root, b.into);
        // A screen is not placed inside itself.
        if (!into || b.screen == name) continue;
        GameObject* built = screens::Build(b.screen, into, opt);
        if (!built) continue;
        built->SetActive(true);
        if (b.mirror) built->transform.localScale.x = -built->transform.localScale.x;
    }
    // The range check lets -1 through as the plain screen. Variant positions come after the common
    // setup, so they win over it.
    if (variant >= 0 && variant < static_cast<int>(p.variants.size())) {
        const auto& v = p.variants[static_cast<size_t>(variant)];
        for (const std::string& node : v.show) ShowNode(root, layer, node);
        for (const auto& [node, at] : v.pos)
            if (GameObject* o = screens::Find(root, node)) RectTransform::Of(o)->anchoredPosition = at;
    }
    const bool russian = SaveDataBundle::saveData.chosenLanguage == "Russian";
    // The second text is the Russian one; a node with a single text shows it in both languages.
    for (const auto& [node, texts] : p.texts)
        if (auto* t = screens::FindComponent<UIText>(root, node))
            t->text = texts[russian && texts.size() > 1 ? 1 : 0];
}

// Screens whose lists and labels their owners fill: drawn from the running game instead.
bool DrawnFromTheGame(const std::string& screen) {
    // The first pass skips these names and GamePictures draws them, so a name added here also
    // needs a step in GamePictures::Run.
    return screen == "pause" || screen == "customization" || screen == "goal_selection";
}

} // namespace

// ---- The screens with owners, as a player meets them -------------------------------------------

namespace {

// A record with something in every list: every other catalogue entry owned, and souls that buy
// the cheaper half of what is left, so the goal grid shows both kinds of unlock buttons.
void PrepareRecord() {
    SaveDataBundle::saveData.sawTutorial = true;
    ManagerContent* content = ManagerContent::instance;
    if (!content) return;
    std::vector<int> prices;
    // Works by position in the list: entry 0 is left alone, odd entries become owned, even ones
    // give their price. With five locked entries, 1 and 3 are owned while 2 and 4 stay for sale.
    // Entries already unlocked or without an unlock name are passed over.
    auto own = [&](auto& list) {
        for (size_t i = 1; i < list.size(); ++i) {
            if (list[i].isUnlocked || list[i].unlockName.empty()) continue;
            if (i % 2 == 1) Prefs().SetInt("Unlocked " + list[i].unlockName, 1);
            else prices.push_back(list[i].souls);
        }
    };
    own(content->items);
    own(content->poses);
    own(content->skins);
    own(content->arenas);
    own(content->gems);
    own(content->materials);
    // Runs after the ownership keys are written and before a new goal is asked for; keep that
    // order.
    content->Initialize();
    content->GetNewGoal(); // the goal may be among what was just owned
    std::sort(prices.begin(), prices.end());
    // With nine prices the index is 3, so the souls equal the fourth lowest price and dearer
    // entries stay out of reach. With nothing left for sale the record gets 100.
    ManagerData::SetSouls(prices.empty() ? 100 : prices[prices.size() / 3], "screen previews");
    // The opponent's own equipment: its six choices and their arrows are on the page.
    ManagerSettings::opponentSetting(1);
}

// Plays the real game far enough to photograph its owned screens. It keeps references to the
// engine, renderer and report, which must outlive it. Each step expects a settled fight on entry
// and tries to return to one.
class GamePictures {
public:
    GamePictures(Engine& eng, Renderer& renderer, const std::string& dir, std::ofstream& report)
        : eng_(eng), renderer_(renderer), dir_(dir), report_(report) {}

    int written = 0;

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Input::BeginFrame();
            eng_.Frame(1.0f / 60.0f);
        }
    }
    // An arena is in and the curtain is up.
    static bool Settled(int minIndex) {
        // The index follows the build list: 4 and up are arenas, 3 is the customization scene. A
        // minimum of 3 therefore accepts an arena too, and callers must test for the screen
        // itself.
        const ManagerScene* s = ManagerScene::instance;
        return s && s->currentSceneIndex >= minIndex && !s->isLoading && !s->isFadingToBlack && !s->isFadingFromBlack &&
               s->fade && s->fade->color.a < 0.01f;
    }
    template <class Pred>
    bool Until(Pred pred, int budget = 1800) {
        // The condition is tested before each frame, so one that already holds costs no time. The
        // default 1800 frames are 30 seconds of game time. The condition is asked again for the
        // result, so it must not change anything.
        for (int i = 0; i < budget && !pred(); ++i) Frames(1);
        return pred();
    }
    // A finger's tap on the named node through the normal input path, so a covered control is
    // not pressed.
    bool Tap(const std::string& node) {
        InputScript script;
        std::string err;
        if (!script.Parse("0 tap " + node, &err)) return false;
        // The node is looked up among visible ones when the script asks for it, not when the text
        // is parsed.
        script.SetNodeLocator([](const std::string& n, Vec2 f, Vec2& p) { return UI::FindVisibleNode(n, f, p); });
        // Four frames carry script times from 0 to 3/60 second. Input is applied between
        // BeginFrame and Frame, so that same frame handles it. True means the script ran without
        // error, not that the game reacted.
        for (int i = 0; i < 4; ++i) {
            Input::BeginFrame();
            if (!script.Apply(i / 60.0, &err)) {
                Log::Warn("--screens: %s", err.c_str());
                return false;
            }
            eng_.Frame(1.0f / 60.0f);
        }
        return true;
    }
    void Picture(const std::string& file, const std::string& lang) {
        Frames(30); // slides, fades and layout settle
        renderer_.RenderFrame();
        const std::string path = (std::filesystem::path(dir_) / (file + "." + lang + ".png")).string();
        // A picture that fails to save is left out of the count and the run goes on.
        if (renderer_.SaveScreenshot(path)) ++written;
        if (report_) layout_report::Write(report_, file, lang);
    }

    void Run() {
        // Replaces the preview scenes with the game's own list, where slot 2 is Startup; the boot
        // and consent scenes are bypassed.
        InstallGame({true, ""});
        eng_.LoadSceneNow(2);
        if (!Until([] { return Settled(4); })) return Fail("the menu's demo arena");
        PrepareRecord();
        if (!ManagerGameplay::instance) return Fail("the match manager");
        ManagerGameplay::instance->StartPlaying();
        // The demo arena may still pass Settled(4), so the demo check is what makes this wait for
        // the real fight.
        if (!Until([] { return !ManagerGameplay::IsDemo() && Settled(4); })) return Fail("a fight");
        for (const char* lang : {"en", "ru"}) {
            if (UIPause::instance) UIPause::instance->ChangeLanguage(std::string(lang) == "ru" ? "Russian" : "English");
            else SaveDataBundle::saveData.chosenLanguage = std::string(lang) == "ru" ? "Russian" : "English";
            Pause(lang);
            Goals(lang);
            Customization(lang);
        }
    }

private:
    // Logs and nothing more; pictures already written stay counted.
    void Fail(const char* what) { Log::Error("--screens: %s never came in; the screens with owners are not drawn", what); }

    void Pause(const std::string& lang) {
        if (!Tap("pause")) return;
        Picture("pause", lang);
        GameObject* menu = ManagerUserInterface::instance ? ManagerUserInterface::instance->uiPause.get() : nullptr;
        // Each page is closed before the next tap, since an open page could cover the menu's
        // buttons. A page that cannot be tapped open is skipped.
        for (const char* page : {"gameplaySettings", "gameSettings", "credits", "privacyPolicy"}) {
            if (!Tap(std::string("Open(") + page + ")")) continue;
            Picture(std::string("pause.") + page, lang);
            if (GameObject* p = screens::Find(menu, page)) UIPause::Close(p);
        }
        Tap("Continue");
        Until([] { return Settled(4); });
    }

    void Goals(const std::string& lang) {
        if (!Tap("OpenGoals")) return;
        Picture("goal_selection", lang);
        if (GoalSelectionUI::instance) GoalSelectionUI::instance->Close();
        Frames(2);
    }

    void Customization(const std::string& lang) {
        if (!Tap("pause") || !Tap("EditCharacter")) return;
        // The arena being left also satisfies Settled(3), so the screen's instance and its
        // character are checked as well.
        if (!Until([] { return Settled(3) && UICustomization::instance && UICustomization::instance->character; }))
            return Fail("the customization screen");
        Picture("customization", lang);
        UICustomization& s = *UICustomization::instance;
        GameObject* root = ManagerUserInterface::instance ? ManagerUserInterface::instance->uiCustomization.get() : nullptr;
        // Each list with the shop open, as the tabs open it.
        if (s.isShopHidden) s.ShowHideShop();
        const screens::Preview p = screens::ReadPreview("customization");
        for (const auto& v : p.variants) {
            GameObject* panel = screens::Find(root, v.name);
            if (!panel) continue;
            GameObject* bar = nullptr;
            // A variant is named after its panel. Another node in its show list is taken as the
            // sub-category bar, so a variant "A" showing "A" and "B" opens B's bar and then panel
            // A.
            for (const std::string& n : v.show)
                if (n != v.name) bar = screens::Find(root, n);
            if (bar) {
                s.ShowSubCategory(bar);
                s.ShowScrollPanel(panel);
            } else {
                s.ShowScrollPanelHideSubCategory(panel);
            }
            Picture("customization." + v.name, lang);
        }
        s.Apply();
        // Waits for the screen to go and an arena to settle, so the next language starts from a
        // fight. The reference s must not be used past this point.
        Until([] { return !UICustomization::instance && Settled(4); });
    }

    Engine& eng_;
    Renderer& renderer_;
    std::string dir_;
    std::ofstream& report_;
};

} // namespace

// Returns the number of pictures saved, or -1 when the folder or the report file cannot be made.
// The engine is left with the game's build list and in-memory preferences.
int WriteScreenPreviews(Engine& engine, Renderer& renderer, const std::string& dir, const std::string& layoutReport) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::Error("--screens: cannot make the folder %s: %s", dir.c_str(), ec.message().c_str());
        return -1;
    }
    std::ofstream report;
    // An empty path means no report was asked for. An earlier report is overwritten.
    if (!layoutReport.empty()) {
        report.open(layoutReport, std::ios::binary | std::ios::trunc);
        if (!report) {
            Log::Error("--layout-report: cannot write %s", layoutReport.c_str());
            return -1;
        }
    }
    // Every screen as it opens, then each of its preview's variants.
    struct Picture {
        std::string screen, file;
        int variant;
    };
    std::vector<Picture> pictures;
    for (const std::string& n : screens::List()) {
        if (DrawnFromTheGame(n)) continue;
        pictures.push_back({n, n, -1});
        // A screen "hud" with variants a and b gives hud, hud.a and hud.b with indices -1, 0 and
        // 1, hence six files over two languages.
        const auto variants = screens::ReadPreview(n).variants;
        for (size_t v = 0; v < variants.size(); ++v) pictures.push_back({n, n + "." + variants[v].name, static_cast<int>(v)});
    }
    std::vector<SceneInfo> list;
    // Scene i must stay picture i, as the loop below loads by that index. Each builder holds its
    // own copy of the entry.
    for (const Picture& pic : pictures) list.push_back({pic.file, [pic] { BuildPreview(pic.screen, pic.variant); }});
    engine.SetBuildList(list);
    int written = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (const char* lang : {"en", "ru"}) {
            // Set before loading, because BuildPreview picks its texts by language while it
            // builds.
            SaveDataBundle::saveData.chosenLanguage = std::string(lang) == "ru" ? "Russian" : "English";
            engine.LoadSceneNow(static_cast<int>(i));
            // A few frames: texts translate, layout settles, state pictures are chosen.
            for (int f = 0; f < 3; ++f) engine.Frame(1.0f / 60.0f);
            if (!renderer.attached()) renderer.RenderFrame();
            const std::string file = (std::filesystem::path(dir) / (pictures[i].file + "." + lang + ".png")).string();
            if (renderer.SaveScreenshot(file)) ++written;
            if (report) layout_report::Write(report, pictures[i].file, lang);
        }
    }
    // Then the game itself, with a record of its own in memory to the end of the run (the game
    // writes its record when it quits): the player's store is not touched.
    {
        SetPrefs(std::make_shared<MemoryPreferences>());
        GamePictures game(engine, renderer, dir, report);
        game.Run();
        written += game.written;
    }
    // Counts the listed screens, including those the game pass may have failed to draw.
    const size_t names = screens::List().size();
    Log::Info("screens: %d pictures of %zu screens in %s", written, names, dir.c_str());
    return written;
}
