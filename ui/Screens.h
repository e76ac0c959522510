#pragma once
// Screens described in data: one JSON file per screen under content/screens/ (docs/ui.md has the
// format). A file holds a tree of nodes; building it makes UI objects under a parent. Controls
// name their handler ("onClick": "UIPause.Continue"); the component that owns a screen registers
// its handlers by name before the screen is built. Bad files and bad nodes are logged, one line
// each with the file and the node, and the screen is built without what was wrong.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace screens {

// What a control hands its handler: the argument written in the file ("ChangePose(1)" gives "1"),
// and the control's new value for toggles, sliders and text fields.
struct HandlerArgs {
    std::string arg;
    bool isOn = false;
    float value = 0;
    std::string text;
    vm::Color color;                // colour pickers
    vm::GameObject* node = nullptr; // the control's object
    int ArgInt(int fallback = 0) const;
};
using Handler = std::function<void(const HandlerArgs&)>;

// The handlers by name. Owners register while they live and unregister (by owner) when they go.
// A control looks its handler up when it fires, so a handler registered again (a new scene's
// owner) is the one that runs.
namespace Handlers {
void Register(const std::string& name, Handler fn, const void* owner = nullptr);
void Register(const std::string& name, std::function<void()> fn, const void* owner = nullptr);
void Unregister(const void* owner);
bool Has(const std::string& name);
// Runs the handler; false when nobody registered the name.
bool Call(const std::string& name, const HandlerArgs& args);
void ClearAll(); // tests
} // namespace Handlers

// Game components a node can carry by name ("components": ["ButtonBlink"]).
namespace Components {
void Register(const std::string& name, std::function<void(vm::GameObject*)> add);
} // namespace Components

struct BuildOptions {
    // Overrides the folder the screen files are read from (tests).
    std::string folder;
    // Controls naming a handler nobody registered are left out (and logged); previews, which
    // build screens without their owners, switch this off.
    bool checkHandlers = true;
};

// Builds content/screens/<name>.json under parent. Returns the screen's root object (named after
// the file's root node), or nullptr when the file is missing or does not parse (logged).
vm::GameObject* Build(const std::string& name, vm::GameObject* parent, const BuildOptions& opt = {});
// The same from a JSON text; `file` names it in log lines.
vm::GameObject* BuildFromText(const std::string& file, const std::string& text, vm::GameObject* parent);
vm::GameObject* BuildFromText(const std::string& file, const std::string& text, vm::GameObject* parent,
                              bool checkHandlers);

// The first object named so in the subtree (root included), depth first; nullptr when none.
vm::GameObject* Find(vm::GameObject* root, const std::string& name);
// Find that logs once (with the screen's name) when the node is not there.
vm::GameObject* Require(vm::GameObject* root, const std::string& name);
template <class T>
T* FindComponent(vm::GameObject* root, const std::string& name) {
    vm::GameObject* o = Find(root, name);
    return o ? o->GetComponent<T>() : nullptr;
}

// Binds an owner's fields to the nodes of its built screen by name, from the list its Fields()
// gives: an object handle takes the node of the field's name under root, a component handle that
// node's first component of the class it holds, a list the nodes name0, name1, ... for the items
// it already has. A field whose node is missing, or lacks the component, keeps what it held, is
// logged (once per screen and node) and named in the result. Other fields are not touched.
struct BindNames {
    // Fields whose node goes by another name ("outline" is the Outline on "gemIcon").
    std::vector<std::pair<std::string, std::string>> nodeOf;
    // Handles that are the owner's state, not nodes of its screen.
    std::vector<std::string> notOnScreen;
};
std::vector<std::string> Bind(vm::Component& owner, vm::GameObject* root, const BindNames& names = {});

// The screen files there are (names without ".json"), sorted.
std::vector<std::string> List(const std::string& folder = "");
std::string Folder();

// The preview block of a screen file (for --screens): background picture and per-language texts.
struct Preview {
    std::string background;                                   // picture name; "" = plain
    std::string parent = "hud";                               // which layer it stands on
    std::vector<std::string> show;                            // nodes switched on for the picture
    std::vector<std::pair<std::string, std::vector<std::string>>> texts; // node -> {en, ru}
    // Further pictures of the same screen, each with more nodes switched on and nodes moved
    // (anchored positions): one per page or list a screen can show.
    struct Variant {
        std::string name;
        std::vector<std::string> show;
        std::vector<std::pair<std::string, vm::Vec2>> pos;
    };
    std::vector<Variant> variants;
    // Lists code fills at run time, shown filled: `count` copies of the node `node` under `into`.
    struct Copies {
        std::string node, into;
        int count = 0;
    };
    std::vector<Copies> copies;
    // Controls code puts in at run time from another screen file: `screen` built into `into`
    // (filling it), mirrored left to right when `mirror` is set.
    struct Builds {
        std::string screen, into;
        bool mirror = false;
    };
    std::vector<Builds> builds;
};
Preview ReadPreview(const std::string& name);

} // namespace screens
