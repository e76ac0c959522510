/*
 * Turns the game state around a fight into one JSON object and puts it back. Capture reads the
 * managers, the objects that outlive scene loads, input, ads and gem values; Restore looks up the
 * same keys, in an order that matters where one step can overwrite another. Kept objects are
 * matched by the name paths VisitKept builds, while joysticks, finders and plain arrays are
 * matched by position, so both sides must use the same order. The Take helpers leave a target as
 * it is when its value is missing or of the wrong kind.
 */
#include "app/RoundState.h"

#include "ads/HouseAds.h"
#include "ads/ManagerAds.h"
#include "fighters/CharacterFinder.h"
#include "platform/AdMediation.h"
#include "controls/ManagerInput.h"
#include "controls/Player.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "scenes/WeaponTemplates.h"
#include "ui/ManagerUserInterface.h"
#include "world/WorldText.h"
#include "engine/core/Log.h"
#include "ui/UIGameplay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Joystick.h"
#include "engine/render/detail/VisualRandom.h"

#include <cstdlib>

namespace round_state {
namespace {
// A value read back from a replay: of the stored kind, else the current one.
template <class T> void TakeValue(const nlohmann::json& value, T& into) {
    const auto* it = &value;
    // Tested before the integral case because bool is an integral type too; without this branch a
    // bool would accept integers and refuse true and false.
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) into = it->template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        // Only JSON integers count: 3 is taken, 3.0 is refused and the current value stays.
        if (it->is_number_integer()) into = it->template get<T>();
    } else {
        // Integers are accepted for a float as well, since a whole number may be written either
        // way.
        if (it->is_number()) {
            const double v = it->template get<double>();
            // Infinite or huge numbers are refused, so 1e9 itself leaves the target alone while
            // 999999999 passes. A NaN is dumped as null and already fails the number test.
            if (std::isfinite(v) && std::abs(v) < 1e9) into = static_cast<T>(v);
        }
    }
}
template <class T> void Take(const nlohmann::json& j, const char* key, T& into) {
    // On a value that is not an object, find returns end(), so the target is simply kept.
    auto it = j.find(key);
    if (it != j.end()) TakeValue(*it, into);
}
template <class T> void Take(const nlohmann::json& j, size_t at, T& into) {
    // An index past the end is no error: a shorter array from a replay fills the leading targets
    // and leaves the others.
    if (j.is_array() && at < j.size()) TakeValue(j[at], into);
}
// Every object that outlives scene loads (the managers, the HUD, the menus) by a path of names,
// the n-th of a name among its siblings marked "#n": which of them are on, and where they are.
// The HUD's panels and markers a previous round left open decide what a tap hits.
void VisitKept(const std::function<void(vm::GameObject&, const std::string&)>& fn) {
    // A std::function rather than auto, because the lambda has to call itself by name. A parent is
    // visited before its children.
    std::function<void(vm::GameObject&, const std::string&)> walk = [&](vm::GameObject& o, const std::string& path) {
        fn(o, path);
        std::map<std::string, int> seen;
        for (vm::GameObject* c : o.children()) {
            // The count is per parent and starts at 0, which gets no suffix: three children named
            // Slot become Slot, Slot#1 and Slot#2. Renaming or reordering equal names therefore
            // changes which object a saved path finds.
            const int n = seen[c->name]++;
            walk(*c, path + "/" + c->name + (n ? "#" + std::to_string(n) : ""));
        }
    };
    std::map<std::string, int> seen;
    for (vm::GameObject* r : vm::Engine::Get().roots()) {
        // Only roots are filtered; everything below a kept root is visited. Skipped roots do not
        // advance the count, so a scene object with the same name cannot shift the number of a
        // kept one.
        if (!r->keptOnLoad() || r->isDestroying()) continue;
        const int n = seen[r->name]++;
        walk(*r, r->name + (n ? "#" + std::to_string(n) : ""));
    }
}

// The reverse lookup, from object to path. It holds raw pointers, so it is built anew for each
// capture and must not outlive the objects.
std::map<const vm::GameObject*, std::string> KeptPaths() {
    std::map<const vm::GameObject*, std::string> m;
    VisitKept([&](vm::GameObject& o, const std::string& path) { m[&o] = path; });
    return m;
}

vm::ObjRef KeptByPath(const nlohmann::json& path) {
    // A null path, as CapturePress writes for no object, gives an empty handle, and so does a path
    // that matches nothing now.
    if (!path.is_string()) return {};
    vm::ObjRef found;
    const std::string& want = path.get_ref<const std::string&>();
    // Walks the whole kept tree for each lookup; that is acceptable for the few handles of one
    // press, but not for work done each frame.
    VisitKept([&](vm::GameObject& o, const std::string& p) {
        if (p == want) found = vm::ObjRef(&o);
    });
    return found;
}

// The UI's press in progress (a finger may stay on the joystick across the load).
nlohmann::json CapturePress() {
    nlohmann::json j = nlohmann::json::object();
    const auto paths = KeptPaths();
    auto path = [&](const vm::ObjRef& r) -> nlohmann::json {
        auto it = paths.find(r.get());
        // An empty handle or an object outside the kept tree is stored as null. Such an object
        // goes away with its scene, so a path to it would be of no use in a playback.
        return it == paths.end() ? nlohmann::json() : nlohmann::json(it->second);
    };
    if (const vm::EventSystem* es = vm::EventSystem::current()) {
        const vm::EventSystem::State s = es->state();
        j["events"] = {{"selected", path(s.selected)}, {"pressed", path(s.pressed)}, {"dragged", path(s.dragged)},
                       {"hovered", path(s.hovered)}, {"press", {s.pressPos.x, s.pressPos.y, s.lastPos.x, s.lastPos.y}},
                       {"dragging", s.dragging}, {"cancelled", s.cancelled}, {"lastFrame", s.lastFrame}};
    }
    nlohmann::json sticks = nlohmann::json::array();
    // No names are stored here: the k-th entry belongs to the k-th joystick found, and
    // RestorePress repeats the same search.
    for (const vm::Joystick* s : vm::Engine::Get().FindObjectsOfType<vm::Joystick>(true))
        sticks.push_back({s->isTouched(), s->Horizontal(), s->Vertical()});
    j["sticks"] = sticks;
    return j;
}

void RestorePress(const nlohmann::json& j) {
    if (!j.is_object()) return;
    if (vm::EventSystem* es = vm::EventSystem::current(); es && j.contains("events") && j["events"].is_object()) {
        const nlohmann::json& e = j["events"];
        // Starts from a default state, not the live one, so a press already under way in the
        // playback cannot mix with the recorded one.
        vm::EventSystem::State s;
        s.selected = KeptByPath(e.value("selected", nlohmann::json()));
        s.pressed = KeptByPath(e.value("pressed", nlohmann::json()));
        s.dragged = KeptByPath(e.value("dragged", nlohmann::json()));
        s.hovered = KeptByPath(e.value("hovered", nlohmann::json()));
        if (auto it = e.find("press"); it != e.end()) {
            Take(*it, size_t{0}, s.pressPos.x);
            Take(*it, size_t{1}, s.pressPos.y);
            Take(*it, size_t{2}, s.lastPos.x);
            Take(*it, size_t{3}, s.lastPos.y);
        }
        Take(e, "dragging", s.dragging);
        Take(e, "cancelled", s.cancelled);
        Take(e, "lastFrame", s.lastFrame);
        es->SetState(s);
    }
    if (auto it = j.find("sticks"); it != j.end() && it->is_array()) {
        size_t k = 0;
        for (vm::Joystick* s : vm::Engine::Get().FindObjectsOfType<vm::Joystick>(true)) {
            // With more joysticks than entries, the extra ones keep their present touch.
            if (k >= it->size()) break;
            const nlohmann::json& v = (*it)[k++];
            // Defaults for a damaged entry: the stick is then set to released and centred, instead
            // of keeping its old touch.
            bool touched = false;
            vm::Vec2 in{0, 0};
            Take(v, size_t{0}, touched);
            Take(v, size_t{1}, in.x);
            Take(v, size_t{2}, in.y);
            s->SetTouch(touched, in);
        }
    }
}

// A component's plain fields in the order it lists them, with a signature of their kinds, so a
// playback puts back only what lines up with the same list. Handles are left as they are.
class FieldSaver : public vm::FieldVisitor {
public:
    // One element per visited field, whatever its width. An int, a Vec2 and a list of two floats
    // give kinds "i2[2ff]" and four values, the second being an array of two numbers. FieldLoader
    // counts in the same way.
    nlohmann::json values = nlohmann::json::array();
    std::string kinds;
    void Visit(const char*, int& v) override { Add('i', v); }
    void Visit(const char*, float& v) override { Add('f', v); }
    void Visit(const char*, bool& v) override { Add('b', v); }
    void Visit(const char*, std::string& v) override { Add('s', v); }
    // Wrapped in one array, so a vector uses a single slot and a single kind character.
    void Visit(const char*, vm::Vec2& v) override { Add('2', nlohmann::json{v.x, v.y}); }
    void Visit(const char*, vm::Vec3& v) override { Add('3', nlohmann::json{v.x, v.y, v.z}); }
    void Visit(const char*, vm::Color& v) override { Add('c', nlohmann::json{v.r, v.g, v.b, v.a}); }
    using vm::FieldVisitor::Visit;

protected:
    // The size is part of the signature, so a list that has grown or shrunk since the recording
    // fails the comparison in RestoreFields instead of shifting every later value.
    void BeginList(const char*, size_t size) override { kinds += "[" + std::to_string(size); }
    void EndList(const char*) override { kinds += "]"; }

private:
    void Add(char kind, nlohmann::json v) {
        kinds += kind;
        values.push_back(std::move(v));
    }
};

// Reads values back through the same Fields call that saved them, with at_ stepping once per
// visit. It relies on the caller having compared the kinds first, and keeps only a reference, so
// the JSON array must outlive it.
class FieldLoader : public vm::FieldVisitor {
public:
    explicit FieldLoader(const nlohmann::json& values) : values_(values) {}
    void Visit(const char*, int& v) override { Take(values_, at_++, v); }
    void Visit(const char*, float& v) override { Take(values_, at_++, v); }
    void Visit(const char*, bool& v) override { Take(values_, at_++, v); }
    void Visit(const char*, std::string& v) override {
        if (at_ < values_.size() && values_[at_].is_string()) v = values_[at_].get<std::string>();
        // Advances even when the value was refused, so the fields after it still line up.
        ++at_;
    }
    void Visit(const char*, vm::Vec2& v) override { Many(&v.x, &v.y); }
    void Visit(const char*, vm::Vec3& v) override { Many(&v.x, &v.y, &v.z); }
    void Visit(const char*, vm::Color& v) override { Many(&v.r, &v.g, &v.b, &v.a); }
    using vm::FieldVisitor::Visit;

private:
    template <class... F> void Many(F*... parts) {
        // Past the end this is a null value, from which Take accepts nothing, so the parts keep
        // their values.
        const nlohmann::json& v = at_ < values_.size() ? values_[at_] : nlohmann::json();
        ++at_;
        // The fold below runs left to right over the comma operator, so k gives x index 0, y index
        // 1 and so on.
        size_t k = 0;
        ((Take(v, k++, *parts)), ...);
    }
    const nlohmann::json& values_;
    size_t at_ = 0;
};

nlohmann::json CaptureFields() {
    nlohmann::json j = nlohmann::json::object();
    VisitKept([&](vm::GameObject& o, const std::string& path) {
        nlohmann::json comps = nlohmann::json::array();
        for (const auto& c : o.components()) {
            FieldSaver saver;
            c->Fields(saver);
            // Each entry is the enabled flag, the signature and the values. Its place in the array
            // is the only link to its component, so components of every kind are added, even with
            // no fields.
            comps.push_back({c->enabled(), saver.kinds, saver.values});
        }
        j[path] = comps;
    });
    return j;
}

void RestoreFields(const nlohmann::json& j) {
    if (!j.is_object()) return;
    VisitKept([&](vm::GameObject& o, const std::string& path) {
        auto it = j.find(path);
        // Entries pair with components by index, so with a different count no pairing can be
        // relied on and the whole object is skipped.
        if (it == j.end() || !it->is_array() || it->size() != o.components().size()) return;
        for (size_t k = 0; k < o.components().size(); ++k) {
            const nlohmann::json& saved = (*it)[k];
            vm::Component* c = o.components()[k].get();
            if (!saved.is_array() || saved.size() != 3 || !saved[1].is_string() || !saved[2].is_array()) continue;
            // Running a saver over the live component yields its present signature; equality with
            // the saved one shows that the values fall on fields of the same kinds in the same
            // order.
            FieldSaver now;
            c->Fields(now);
            if (now.kinds != saved[1].get_ref<const std::string&>()) continue; // another list: leave it
            FieldLoader loader(saved[2]);
            c->Fields(loader);
            // Comes after the fields, so code run by the switch sees the restored values, and is
            // called only on a real change.
            if (saved[0].is_boolean() && saved[0].get<bool>() != c->enabled()) c->SetEnabled(saved[0].get<bool>());
        }
    });
}

nlohmann::json CaptureKept() {
    nlohmann::json j = nlohmann::json::object();
    VisitKept([&](vm::GameObject& o, const std::string& path) {
        const vm::Vec3 p = o.transform.localPosition;
        // Stores the object's own switch, not whether its parents let it be active, because
        // RestoreKept sets each object separately.
        j[path] = {o.activeSelf(), p.x, p.y, p.z};
    });
    return j;
}

void RestoreKept(const nlohmann::json& j) {
    if (!j.is_object()) return;
    // Switching is put off until the walk is over, so SetActive does not run while VisitKept is
    // iterating over the children it may affect.
    std::vector<std::pair<vm::GameObject*, bool>> switches;
    VisitKept([&](vm::GameObject& o, const std::string& path) {
        auto it = j.find(path);
        // An entry looks like [true, 1.5, 0, 2]. Without a readable switch the position is not
        // applied either.
        if (it == j.end() || !it->is_array() || it->size() != 4 || !(*it)[0].is_boolean()) return;
        vm::Vec3 p = o.transform.localPosition;
        float* axes[3] = {&p.x, &p.y, &p.z};
        // Index 0 is the switch, so the axes sit at 1 to 3. An unreadable axis keeps its current
        // coordinate.
        for (int i = 0; i < 3; ++i) Take(*it, i + 1, *axes[i]);
        o.transform.localPosition = p;
        switches.push_back({&o, (*it)[0].get<bool>()});
    });
    // The list is in walk order, so a parent is switched before its children.
    for (auto& [o, on] : switches)
        if (o->activeSelf() != on) o->SetActive(on);
}
} // namespace

// A manager that does not exist leaves its key out, and Restore then leaves that part of the game
// alone. Call it while the arena is being built, since Restore recreates that same moment.
nlohmann::json Capture() {
    nlohmann::json j = nlohmann::json::object();
    if (const ManagerGameplay* g = ManagerGameplay::instance) {
        const ManagerGameplay::Carried c = g->CarriedState();
        j["gameplay"] = {{"gameMode", c.gameMode}, {"isTutorial", c.isTutorial}, {"back", c.back},
                         {"front", c.front},       {"melee", c.melee},           {"skin", c.skin},
                         {"pose", c.pose},         {"hasSkin", c.hasSkin},
                         {"isDuel", c.isDuel},     {"duelOver", c.duelOver},
                         {"duelScore", {c.duelScore[0], c.duelScore[1]}}};
    }
    j["roundsPlayed"] = ManagerGameplay::roundsPlayed;
    if (const ManagerTime* t = ManagerTime::instance)
        j["time"] = {{"isPaused", t->isPaused},
                     {"isSlowMotionEnabled", t->isSlowMotionEnabled},
                     {"savedTimeScale", t->savedTimeScale},
                     {"slowMotionDuration", t->slowMotionDuration},
                     {"slowMotionSpeed", t->slowMotionSpeed},
                     {"slowMotionTimeScale", t->slowMotionTimeScale},
                     {"timer", t->timer},
                     {"isSlowMoted", t->isSlowMoted},
                     {"manuallyPressed", t->manuallyPressed}};
    if (const ManagerScene* s = ManagerScene::instance)
        j["scene"] = {{"isFadingFromBlack", s->isFadingFromBlack}, {"fadeTimer", s->fadeTimer}};
    j["ads"] = {{"usingRounds", ManagerAds::IsUsingRoundsBeforeAd},
                {"roundsLeft", ManagerAds::roundsLeftBeforeAd},
                {"secondsDefault", ManagerAds::secondsLeftBeforeAdDefaultValue},
                {"secondsLeft", ManagerAds::secondsLeftBeforeAd}};
    j["kept"] = CaptureKept();
    j["press"] = CapturePress();
    j["fields"] = CaptureFields();
    // Templates made on first need take visual seeds when made: a playback makes the same ones
    // before it sets the seed counter, so none is made during the round that was not then.
    j["made"] = {{"ammoCount", WorldText::ResourceLoaded("Ammo Count")},
                 {"surfaceEffects", ProjectileSurfaceTemplatesBuilt()}};
    j["visualSeed"] = std::to_string(vm::detail::VisualRandom::SeedCounter());
    j["input"] = {ManagerInput::screenPoint.x, ManagerInput::screenPoint.y, ManagerInput::worldPoint.x,
                  ManagerInput::worldPoint.y, ManagerInput::hasTap, ManagerInput::hasHold, ManagerInput::hasRelease};
    {
        const ManagerInput::Carried c = ManagerInput::CarriedState();
        nlohmann::json sides = nlohmann::json::array();
        // Sixteen values per side, read back by position in Restore; adding or moving one here
        // needs the same change there.
        for (const InputSide& s : c.sides)
            sides.push_back({s.screenPoint.x, s.screenPoint.y, s.worldPoint.x, s.worldPoint.y, s.hasTap, s.hasHold,
                             s.hasRelease, s.onUI, s.byPad, s.flying, s.stick.x, s.stick.y, s.jump, s.jumpLeft,
                             s.ownerKind, s.ownerId});
        j["sides"] = {{"sides", sides}, {"pointerSide", c.pointerSide}, {"padAim", {c.padAim.x, c.padAim.y}},
                      {"padFire", c.padFire}, {"padDrop", c.padDrop}};
    }
    nlohmann::json finders = nlohmann::json::array();
    for (const CharacterFinder* f : vm::Engine::Get().FindObjectsOfType<CharacterFinder>(true))
        finders.push_back(f->searchCooldown());
    j["finders"] = finders;
    // The key exists only when the ads in use are HouseAds; with another provider there are no
    // load timers of this kind to carry.
    if (const auto* ads = dynamic_cast<const HouseAds*>(vm::Ads())) {
        nlohmann::json loads = nlohmann::json::array();
        // The entries carry no type, so Restore must go through the two types in this same order.
        for (int type : {vm::kAdInterstitial, vm::kAdNonSkippableVideo}) {
            const HouseAds::LoadState l = ads->LoadStateOf(type);
            loads.push_back({l.loading, l.loaded, l.wait});
        }
        j["adLoads"] = loads;
    }
    j["gemEnergy"] = Gem::currentEnergy;
    j["duelGemEnergy"] = {Gem::duelEnergy[0], Gem::duelEnergy[1]};
    j["playerAllowed"] = Player::isAllowedToDoAnything;
    if (const UIGameplay* hud = UIGameplay::instance)
        if (const vm::Image* fill = hud->gemFill.get()) j["gemFill"] = fill->fillAmount;
    return j;
}

void Restore(const nlohmann::json& j) {
    if (!j.is_object()) return;
    if (ManagerGameplay* g = ManagerGameplay::instance) {
        // Starts from the live values, so a field missing from the JSON goes back unchanged when
        // the whole struct is handed over below.
        ManagerGameplay::Carried c = g->CarriedState();
        if (auto it = j.find("gameplay"); it != j.end() && it->is_object()) {
            Take(*it, "gameMode", c.gameMode);
            Take(*it, "isTutorial", c.isTutorial);
            Take(*it, "back", c.back);
            Take(*it, "front", c.front);
            Take(*it, "melee", c.melee);
            Take(*it, "skin", c.skin);
            Take(*it, "pose", c.pose);
            Take(*it, "hasSkin", c.hasSkin);
            Take(*it, "isDuel", c.isDuel);
            Take(*it, "duelOver", c.duelOver);
            if (auto score = it->find("duelScore"); score != it->end()) {
                Take(*score, size_t{0}, c.duelScore[0]);
                Take(*score, size_t{1}, c.duelScore[1]);
            }
        }
        g->RestoreCarried(c);
    }
    Take(j, "roundsPlayed", ManagerGameplay::roundsPlayed);
    if (ManagerTime* t = ManagerTime::instance; t && j.contains("time") && j["time"].is_object()) {
        const auto& s = j["time"];
        Take(s, "isPaused", t->isPaused);
        Take(s, "isSlowMotionEnabled", t->isSlowMotionEnabled);
        Take(s, "savedTimeScale", t->savedTimeScale);
        Take(s, "slowMotionDuration", t->slowMotionDuration);
        Take(s, "slowMotionSpeed", t->slowMotionSpeed);
        Take(s, "slowMotionTimeScale", t->slowMotionTimeScale);
        Take(s, "timer", t->timer);
        Take(s, "isSlowMoted", t->isSlowMoted);
        Take(s, "manuallyPressed", t->manuallyPressed);
    }
    if (ManagerScene* s = ManagerScene::instance) {
        // The moment the arena is built: the curtain is down and the load under way.
        s->StopAllRoutines();
        // The flags below are set after this call, so they hold whatever it does to them. With no
        // scene entry in the replay, the result is a loading scene with neither fade running.
        s->StartFadingToBlack();
        s->isFadingToBlack = false;
        s->isFadingFromBlack = false;
        s->isLoading = true;
        s->async = true;
        s->fadeTimer = 0;
        // Saved values come after the fixed ones above, so a recorded fade overrides them.
        if (auto it = j.find("scene"); it != j.end() && it->is_object()) {
            Take(*it, "isFadingFromBlack", s->isFadingFromBlack);
            Take(*it, "fadeTimer", s->fadeTimer);
        }
        if (vm::Image* img = s->fade.get()) img->color = vm::Color::Black();
    }
    // A round is played with the menu put away, as Play leaves it.
    if (ManagerUserInterface* ui = ManagerUserInterface::instance)
        if (vm::GameObject* demo = ui->uiDemo.get()) {
            if (vm::Canvas* layer = demo->GetComponentInParent<vm::Canvas>()) layer->sortingOrder = 32765;
            // If the demo is itself a kept object, RestoreKept further down has the last word on
            // this switch.
            demo->SetActive(false);
        }
    if (auto it = j.find("ads"); it != j.end() && it->is_object()) {
        Take(*it, "usingRounds", ManagerAds::IsUsingRoundsBeforeAd);
        Take(*it, "roundsLeft", ManagerAds::roundsLeftBeforeAd);
        Take(*it, "secondsDefault", ManagerAds::secondsLeftBeforeAdDefaultValue);
        Take(*it, "secondsLeft", ManagerAds::secondsLeftBeforeAd);
    }
    // Positions and switches first, then fields, so that anything component code writes when it is
    // switched is replaced by the recorded value. Saved fields also win over the manager values
    // set above where both cover the same member.
    if (auto it = j.find("kept"); it != j.end()) RestoreKept(*it);
    if (auto it = j.find("fields"); it != j.end()) RestoreFields(*it);
    // Comes after the objects are switched, so the press is set on a HUD that already has its
    // recorded shape.
    if (auto it = j.find("press"); it != j.end()) RestorePress(*it);
    if (auto it = j.find("made"); it != j.end() && it->is_object()) {
        bool ammo = false, surface = false;
        Take(*it, "ammoCount", ammo);
        Take(*it, "surfaceEffects", surface);
        if (ammo) WorldText::LoadResource("Ammo Count");
        if (surface) BuildProjectileSurfaceTemplates();
        // Nothing here unmakes a template, so an extra one can only be reported. If the recording
        // says ammoCount false but it is loaded already, the warning appears; a missing flag
        // counts as false.
        if ((!ammo && WorldText::ResourceLoaded("Ammo Count")) || (!surface && ProjectileSurfaceTemplatesBuilt()))
            vm::Log::Warn("replay: this run made templates the recorded one had not yet; effects may differ");
    }
    if (auto it = j.find("visualSeed"); it != j.end() && it->is_string()) {
        const std::string& v = it->get_ref<const std::string&>();
        // Digits only, so signs and spaces are refused. The largest 64-bit value,
        // 18446744073709551615, has 20 digits; a larger 20-digit number is clamped to that maximum
        // by strtoull.
        if (!v.empty() && v.size() <= 20 && v.find_first_not_of("0123456789") == std::string::npos)
            vm::detail::VisualRandom::SeedCounter() = std::strtoull(v.c_str(), nullptr, 10);
    }
    if (auto it = j.find("input"); it != j.end() && it->is_array()) {
        Take(*it, size_t{0}, ManagerInput::screenPoint.x);
        Take(*it, size_t{1}, ManagerInput::screenPoint.y);
        Take(*it, size_t{2}, ManagerInput::worldPoint.x);
        Take(*it, size_t{3}, ManagerInput::worldPoint.y);
        Take(*it, size_t{4}, ManagerInput::hasTap);
        Take(*it, size_t{5}, ManagerInput::hasHold);
        Take(*it, size_t{6}, ManagerInput::hasRelease);
    }
    if (auto it = j.find("sides"); it != j.end() && it->is_object()) {
        // A copy of the live state is edited and then given back whole, so entries the replay
        // lacks keep their current values.
        ManagerInput::Carried c = ManagerInput::CarriedState();
        if (auto list = it->find("sides"); list != it->end() && list->is_array())
            for (size_t i = 0; i < 2 && i < list->size(); ++i) {
                const nlohmann::json& v = (*list)[i];
                InputSide& s = c.sides[i];
                // One index runs through all the reads below and advances even when a value is
                // refused, so a bad item cannot shift its neighbours. The points use 0 to 3, the
                // flags 4 to 9, the stick 10 and 11, the jump 12 and 13, the owner 14 and 15.
                size_t k = 0;
                for (float* f : {&s.screenPoint.x, &s.screenPoint.y, &s.worldPoint.x, &s.worldPoint.y}) Take(v, k++, *f);
                for (bool* b : {&s.hasTap, &s.hasHold, &s.hasRelease, &s.onUI, &s.byPad, &s.flying}) Take(v, k++, *b);
                Take(v, k++, s.stick.x);
                Take(v, k++, s.stick.y);
                Take(v, k++, s.jump);
                Take(v, k++, s.jumpLeft);
                Take(v, k++, s.ownerKind);
                Take(v, k++, s.ownerId);
            }
        Take(*it, "pointerSide", c.pointerSide);
        if (auto aim = it->find("padAim"); aim != it->end()) {
            Take(*aim, size_t{0}, c.padAim.x);
            Take(*aim, size_t{1}, c.padAim.y);
        }
        Take(*it, "padFire", c.padFire);
        Take(*it, "padDrop", c.padDrop);
        ManagerInput::RestoreCarried(c);
    }
    if (auto it = j.find("finders"); it != j.end() && it->is_array()) {
        size_t k = 0;
        for (CharacterFinder* f : vm::Engine::Get().FindObjectsOfType<CharacterFinder>(true)) {
            // Preloaded with the live cooldown, so a finder beyond the end of the list is set to
            // the value it already had.
            float v = f->searchCooldown();
            Take(*it, k++, v);
            f->SetSearchCooldown(v);
        }
    }
    if (auto* ads = dynamic_cast<HouseAds*>(vm::Ads()); ads && j.contains("adLoads") && j["adLoads"].is_array()) {
        size_t k = 0;
        for (int type : {vm::kAdInterstitial, vm::kAdNonSkippableVideo}) {
            // A missing entry becomes null; the takes below then change nothing and the type gets
            // its own state back.
            const nlohmann::json& l = j["adLoads"].size() > k ? j["adLoads"][k] : nlohmann::json();
            ++k;
            HouseAds::LoadState st = ads->LoadStateOf(type);
            Take(l, size_t{0}, st.loading);
            Take(l, size_t{1}, st.loaded);
            Take(l, size_t{2}, st.wait);
            ads->RestoreLoadState(type, st);
        }
    }
    Take(j, "gemEnergy", Gem::currentEnergy);
    if (auto it = j.find("duelGemEnergy"); it != j.end() && it->is_array())
        for (size_t i = 0; i < 2; ++i) {
            // Unlike most values here, an unreadable entry resets the energy to 0 instead of
            // keeping the current one. Readable ones are clamped: 1500 becomes 1000 and -5 becomes
            // 0.
            float e = 0;
            Take(*it, i, e);
            Gem::duelEnergy[i] = std::isfinite(e) ? std::clamp(e, 0.0f, 1000.0f) : 0.0f;
        }
    Take(j, "playerAllowed", Player::isAllowedToDoAnything);
    // Done after RestoreFields, so this amount stands even if the image lists its fill among its
    // fields.
    if (UIGameplay* hud = UIGameplay::instance)
        if (vm::Image* fill = hud->gemFill.get()) Take(j, "gemFill", fill->fillAmount);
}

} // namespace round_state
