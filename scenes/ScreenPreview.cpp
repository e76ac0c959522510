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

using namespace vm;

namespace {

// Each screen stands on the layer it has in the game, over a fitting background.
void ShowNode(GameObject* root, GameObject* layer, const std::string& node) {
    if (GameObject* o = screens::Find(root, node))
        for (GameObject* up = o; up && up != layer; up = up->parent()) up->SetActive(true);
}

// variant -1 is the screen as it opens; others are the preview's variants.
void BuildPreview(const std::string& name, int variant) {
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
    for (const auto& c : p.copies) {
        GameObject* from = screens::Find(root, c.node);
        GameObject* into = screens::Find(root, c.into);
        if (!from || !into) continue;
        for (int k = 0; k < c.count; ++k) eng.Instantiate(from, into)->SetActive(true);
    }
    if (variant >= 0 && variant < static_cast<int>(p.variants.size())) {
        const auto& v = p.variants[static_cast<size_t>(variant)];
        for (const std::string& node : v.show) ShowNode(root, layer, node);
        for (const auto& [node, at] : v.pos)
            if (GameObject* o = screens::Find(root, node)) RectTransform::Of(o)->anchoredPosition = at;
    }
    const bool russian = SaveDataBundle::saveData.chosenLanguage == "Russian";
    for (const auto& [node, texts] : p.texts)
        if (auto* t = screens::FindComponent<UIText>(root, node))
            t->text = texts[russian && texts.size() > 1 ? 1 : 0];
}

} // namespace

int WriteScreenPreviews(Engine& engine, Renderer& renderer, const std::string& dir, const std::string& layoutReport) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::Error("--screens: cannot make the folder %s: %s", dir.c_str(), ec.message().c_str());
        return -1;
    }
    std::ofstream report;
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
        pictures.push_back({n, n, -1});
        const auto variants = screens::ReadPreview(n).variants;
        for (size_t v = 0; v < variants.size(); ++v) pictures.push_back({n, n + "." + variants[v].name, static_cast<int>(v)});
    }
    std::vector<SceneInfo> list;
    for (const Picture& pic : pictures) list.push_back({pic.file, [pic] { BuildPreview(pic.screen, pic.variant); }});
    engine.SetBuildList(list);
    int written = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (const char* lang : {"en", "ru"}) {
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
    const size_t names = screens::List().size();
    Log::Info("screens: %d pictures of %zu screens in %s", written, names, dir.c_str());
    return written;
}
