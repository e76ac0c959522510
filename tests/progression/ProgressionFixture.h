/*
 * Puts the global state that progression tests touch into a known condition: preferences, save
 * record, catalogue statics, random seed, log sink and events listener. SetUp hooks the log and
 * events into vectors before it creates the engine, and TearDown destroys the engine before it
 * removes those hooks, which capture the fixture. A test writes unlock keys into the store first,
 * then calls MakeScene, which wakes the catalogue against that store. It then advances time with
 * Step and inspects logs, events, hudSouls or the returned Scene pointers.
 */
#pragma once
// A fresh engine, an empty preferences store and a default save record for every test, with the
// log and the events log captured. Helpers build the catalogue component and set unlock keys.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "platform/MemoryPreferences.h"
#include "progression/CatalogueTables.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"
#include "rules/ManagerSettings.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIUnlocks.h"

// One lockable catalogue entry, as the tables give it.
struct Lockable {
    int id;
    int kind; // goal-pick numbering
    // Preferences key: "Unlocked " followed by the entry's unlock name. The helpers below store an
    // integer under it, 1 for owned.
    std::string key;
};

inline std::vector<Lockable> AllLockables() {
    std::vector<Lockable> out;
    // Generic over the row type, so a table passed here must have rows with id, owned and
    // names.unlockName. A row whose owned member tests false is not lockable and is left out.
    auto add = [&](auto rows, int kind) {
        for (const auto& r : rows)
            if (r.owned) out.push_back({r.id, kind, std::string("Unlocked ") + r.names.unlockName});
    };
    add(CatalogueTables::Items(), ManagerContent::kItem);
    add(CatalogueTables::Poses(), ManagerContent::kPose);
    add(CatalogueTables::Skins(), ManagerContent::kSkin);
    add(CatalogueTables::Arenas(), ManagerContent::kArena);
    add(CatalogueTables::Gems(), ManagerContent::kGem);
    add(CatalogueTables::Materials(), ManagerContent::kMaterial);
    return out;
}

// The goal kind of a content identifier, or -1.
inline int KindOf(int id) {
    // Built on the first call and kept for the whole run; later calls only scan it. The first
    // entry with a matching id decides the kind.
    static const std::vector<Lockable> all = AllLockables();
    for (const Lockable& l : all)
        if (l.id == id) return l.kind;
    return -1;
}

class ProgressionTest : public ::testing::Test {
protected:
    std::shared_ptr<vm::MemoryPreferences> store = std::make_shared<vm::MemoryPreferences>();
    std::unique_ptr<vm::Engine> engine;
    std::vector<std::string> logs;
    std::vector<nlohmann::json> events;
    std::vector<int> hudSouls;

    void SetUp() override {
        vm::SetPrefs(store);
        // The record is a static that outlives each test, so it is replaced whole instead of being
        // patched field by field.
        SaveDataBundle::saveData = SaveData::Defaults();
        SaveDataBundle::saveData.chosenLanguage = "English";
        MatchMode::demo = false;
        // Subscribed under the fixture's address, which TearDown uses again to remove exactly this
        // handler.
        ManagerData::OnShowSouls.Add(this, [this](int s) { hudSouls.push_back(s); });
        ManagerSettings::OnBoundariesBounciness.Clear();
        ManagerContent::picturesManifest = "";
        ManagerContent::cheat = 0;
        ManagerContent::goalSoulsRequired = 0;
        ManagerContent::goalNameToShow.clear();
        ManagerContent::goalGroupToShow.clear();
        ManagerContent::isLastToUnlock = false;
        // A fixed seed makes random draws repeat from one run to the next.
        vm::Random::Seed(12345);
        vm::Log::SetSink([this](vm::LogLevel, const std::string& line) { logs.push_back(line); });
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        // Created last, so whatever the engine logs or raises while it is built already reaches
        // the vectors.
        engine = std::make_unique<vm::Engine>();
    }

    void TearDown() override {
        // Goes first, while the store, sink and listener are still in place for anything the
        // objects do as they are destroyed.
        engine.reset();
        ManagerData::OnShowSouls.Remove(this);
        MatchMode::demo = false;
        vm::Events::SetListener(nullptr);
        vm::Log::SetSink(nullptr);
        vm::SetPrefs(nullptr);
    }

    void SetOwned(const std::vector<Lockable>& entries, int value = 1) {
        for (const Lockable& l : entries) store->SetInt(l.key, value);
    }
    // Owns every lockable entry whose kind is not in `kept` and whose id is not in `keptIds`.
    void OwnAllExcept(const std::set<int>& keptKinds, const std::set<int>& keptIds = {}) {
        // An entry is written only if both sets miss it: with keptKinds {kGem}, every lockable
        // except the gems gets 1. Kept entries are not cleared, so a value stored for them earlier
        // remains.
        for (const Lockable& l : AllLockables())
            if (!keptKinds.count(l.kind) && !keptIds.count(l.id)) store->SetInt(l.key, 1);
    }

    // The catalogue component with its HUD pieces, and a banner the UI registry shows when the
    // catalogue reports an unlock; woken with the store as it is.
    struct Scene {
        ManagerContent* content = nullptr;
        vm::GameObject* unlockButton = nullptr;
        vm::Slider* slider = nullptr;
        vm::Image* fill = nullptr;
        vm::Image* background = nullptr;
        vm::Image* unlockImage = nullptr;
        UIUnlocks* banner = nullptr;
        vm::UIText* bannerTitle = nullptr;
        vm::UIText* bannerName = nullptr;
    };
    // Takes any callable that accepts ManagerContent&. It runs after the HUD pointers are assigned
    // and before the component wakes, so it can replace them or set fields that waking reads.
    template <class Configure>
    Scene MakeScene(Configure configure) {
        Scene s;
        vm::Engine& e = *engine;
        vm::GameObject* hud = e.CreateObject("HUD");
        s.unlockButton = e.CreateObject("Unlock", hud);
        s.unlockButton->SetActive(false);
        vm::GameObject* slider = e.CreateObject("Goal Slider", hud);
        s.slider = slider->AddComponent<vm::Slider>();
        s.fill = e.CreateObject("Fill", slider)->AddComponent<vm::Image>();
        s.background = e.CreateObject("Background", slider)->AddComponent<vm::Image>();
        s.unlockImage = e.CreateObject("Unlock Image", hud)->AddComponent<vm::Image>();

        vm::GameObject* bannerObj = e.CreateObject("Unlocks");
        // Inactive before UIUnlocks is added, so its two text fields are assigned before it can
        // wake.
        bannerObj->SetActive(false);
        bannerObj->AddComponent<vm::CanvasGroup>()->alpha = 0;
        s.bannerTitle = e.CreateObject("Type", bannerObj)->AddComponent<vm::UIText>();
        s.bannerName = e.CreateObject("Name", bannerObj)->AddComponent<vm::UIText>();
        s.banner = bannerObj->AddComponent<UIUnlocks>();
        s.banner->unlockType = s.bannerTitle;
        s.banner->unlockName = s.bannerName;
        e.CreateObject("UI")->AddComponent<ManagerUserInterface>()->uiUnlocks = bannerObj;

        vm::GameObject* managers = e.CreateObject("Managers");
        // Holds back the wake-up that adding ManagerContent to an active object would cause, until
        // its fields are set and configure has run.
        managers->SetActive(false);
        s.content = managers->AddComponent<ManagerContent>();
        s.content->unlockButton = s.unlockButton->ref();
        s.content->goalSlider = s.slider;
        s.content->goalSliderFill = s.fill;
        s.content->goalSliderBackground = s.background;
        s.content->unlockImage = s.unlockImage;
        configure(*s.content);
        managers->SetActive(true); // wakes: the catalogue is built
        return s;
    }
    Scene MakeScene() {
        return MakeScene([](ManagerContent&) {});
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame(1 / 60.f);
    }

    int EventCount(const std::string& name) const {
        int n = 0;
        // An event without an "event" key counts as having an empty name. The comparison adds 0 or
        // 1.
        for (const auto& e : events) n += e.value("event", "") == name;
        return n;
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};
