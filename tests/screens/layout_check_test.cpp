// Every screen, page and list at the shapes players own (tablets 4:3, 16:9, tall phones 19.5:9
// and 21:9) in both languages: the program writes its layout report with --screens, and here it
// is read. A fault is a visible control or text whose rectangle leaves the screen, two controls a
// finger can press that overlap, or a text whose laid-out lines do not fit their box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../app/RunProgram.h"

namespace {

using json = nlohmann::json;

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};
Box BoxOf(const json& a) { return {a[0].get<double>(), a[1].get<double>(), a[2].get<double>(), a[3].get<double>()}; }

struct Node {
    std::string path, kind;
    Box seen;
    bool interactive = false;
    int order = 0;
    std::string control; // the outermost control it is part of
};

// Names every fault of the report's pictures; empty when there is none.
std::vector<std::string> Faults(std::istream& report) {
    std::vector<std::string> faults;
    std::map<std::string, std::vector<Node>> pictures; // "screen size language" -> nodes
    std::string line;
    constexpr double kSlack = 1.0; // pixels
    while (std::getline(report, line)) {
        if (line.empty()) continue;
        const json j = json::parse(line, nullptr, false);
        if (j.is_discarded()) {
            faults.push_back("not a JSON line: " + line.substr(0, 80));
            continue;
        }
        const std::string picture = j["screen"].get<std::string>() + " " + j["size"].get<std::string>() + " " +
                                    j["language"].get<std::string>();
        Node n{j["path"], j["kind"], BoxOf(j["seen"]), j["interactive"].get<bool>(), j["order"].get<int>(), ""};
        const std::string size = j["size"];
        const double W = std::stod(size.substr(0, size.find('x'))), H = std::stod(size.substr(size.find('x') + 1));
        if (j.value("covered", false)) continue; // under a page drawn over it: not seen
        const bool control = n.kind != "image";
        if (control && (n.seen.x < -kSlack || n.seen.y < -kSlack || n.seen.x + n.seen.w > W + kSlack ||
                        n.seen.y + n.seen.h > H + kSlack))
            faults.push_back(picture + ": " + n.path + " (" + n.kind + ") leaves the screen");
        if (j.value("cutBySides", false))
            faults.push_back(picture + ": " + n.path + " (" + n.kind + ") is cut by the sides of its list");
        if (j.contains("fits") && !j["fits"].get<bool>())
            faults.push_back(picture + ": " + n.path + " does not fit its text" +
                             (j.contains("brokenWord") ? " (breaks '" + j["brokenWord"].get<std::string>() + "')" : "") +
                             ": " + j.value("text", std::string()));
        if (j.contains("ink")) n.seen = BoxOf(j["ink"]); // a text covers what its lines cover
        pictures[picture].push_back(n);
    }
    for (auto& [picture, nodes] : pictures) {
        // Parts of one control (a slider's handle, a button's label) go by the outermost control
        // they are in.
        std::vector<std::string> controls;
        for (const Node& n : nodes)
            if (n.interactive) controls.push_back(n.path);
        for (Node& n : nodes)
            for (const std::string& c : controls)
                if ((n.path == c || n.path.rfind(c + "/", 0) == 0) && (n.control.empty() || c.size() < n.control.size()))
                    n.control = c;
        for (size_t a = 0; a < nodes.size(); ++a)
            for (size_t b = a + 1; b < nodes.size(); ++b) {
                const Node &p = nodes[a], &q = nodes[b];
                // Two controls, or a text and a control that is not its own (a label under a
                // button it does not belong to is hidden or misread).
                const bool texts = (p.kind == "text" && q.interactive) || (q.kind == "text" && p.interactive);
                if (!(p.interactive && q.interactive) && !texts) continue;
                if (!p.control.empty() && p.control == q.control) continue;
                const double w = std::min(p.seen.x + p.seen.w, q.seen.x + q.seen.w) - std::max(p.seen.x, q.seen.x);
                const double h = std::min(p.seen.y + p.seen.h, q.seen.y + q.seen.h) - std::max(p.seen.y, q.seen.y);
                if (w > kSlack && h > kSlack)
                    faults.push_back(picture + ": " + p.path + " and " + q.path + " overlap");
            }
    }
    return faults;
}

TEST(LayoutCheck, TheCheckFindsEachKindOfFault) {
    std::istringstream report(
        R"({"screen":"s","size":"100x100","language":"en","path":"A/ok","kind":"button","seen":[0,0,50,50],"interactive":true,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/ok/Handle","kind":"button","seen":[10,10,20,20],"interactive":true,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/out","kind":"button","seen":[80,60,40,10],"interactive":true,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/over","kind":"toggle","seen":[40,40,20,20],"interactive":true,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/dead","kind":"button","seen":[40,40,20,20],"interactive":false,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/bg","kind":"image","seen":[-10,-10,120,120],"interactive":false,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/long","kind":"text","seen":[0,60,50,20],"interactive":false,"order":0,"fits":false,"text":"x"}
{"screen":"s","size":"100x100","language":"en","path":"A/ok/Label","kind":"text","seen":[0,0,50,20],"interactive":false,"order":0,"fits":true,"text":"x"}
{"screen":"s","size":"100x100","language":"en","path":"A/under","kind":"text","seen":[82,62,10,5],"interactive":false,"order":0,"fits":true,"text":"x"}
{"screen":"s","size":"100x100","language":"en","path":"A/hidden","kind":"button","seen":[40,40,20,20],"interactive":false,"covered":true,"order":0}
{"screen":"s","size":"100x100","language":"en","path":"A/hiddenText","kind":"text","seen":[0,60,50,20],"interactive":false,"covered":true,"order":0,"fits":false,"text":"x"}
{"screen":"s","size":"100x100","language":"en","path":"L/tile","kind":"button","seen":[0,85,30,10],"interactive":true,"order":0,"cutBySides":true}
)");
    const auto faults = Faults(report);
    ASSERT_EQ(faults.size(), 5u) << ::testing::PrintToString(faults);
    EXPECT_NE(faults[0].find("A/out (button) leaves the screen"), std::string::npos);
    EXPECT_NE(faults[1].find("A/long does not fit"), std::string::npos);
    EXPECT_NE(faults[2].find("L/tile (button) is cut by the sides of its list"), std::string::npos);
    EXPECT_NE(faults[3].find("A/ok and A/over overlap"), std::string::npos);
    EXPECT_NE(faults[4].find("A/out and A/under overlap"), std::string::npos);
}

class EveryShape : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryShape, NoControlLeavesTheScreenOrCoversAnotherAndEveryTextFits) {
    namespace fs = std::filesystem;
    const std::string size = GetParam();
    const fs::path out = fs::temp_directory_path() / ("velmora-layout-" + size + "-" + std::to_string(getpid()));
    fs::remove_all(out);
    fs::create_directories(out / "data");
    const fs::path report = out / "layout.jsonl";
    const auto ran = vm::test::RunVelmora({"--screens", (out / "png").string(), "--size", size, "--layout-report",
                                           report.string(), "--data-dir", (out / "data").string()},
                                          out);
    ASSERT_EQ(ran.exitCode, 0) << ran.output.substr(ran.output.size() > 3000 ? ran.output.size() - 3000 : 0);
    std::ifstream in(report);
    ASSERT_TRUE(in) << "no report";
    std::ifstream count(report);
    const long lines = std::count(std::istreambuf_iterator<char>(count), std::istreambuf_iterator<char>(), '\n');
    EXPECT_GT(lines, 1000) << "the report holds too few nodes to be every screen";
    const auto faults = Faults(in);
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults at " << size << ":\n" << all;
    std::cout << "figure layout_faults_" << size << " " << faults.size() << "\n";
    // The duel's HUD is checked with both sides' gem powers on it, as a round shows them.
    {
        std::ifstream again(report);
        int powers = 0;
        for (std::string l; std::getline(again, l);)
            if (l.find("\"screen\":\"duel_hud\"") != std::string::npos && l.find("/Controls/punch") != std::string::npos) ++powers;
        EXPECT_EQ(powers, 4) << "both sides' punch, in both languages";
    }
    // The pictures are large; a failing run keeps only its report for a look.
    fs::remove_all(out / "png");
    fs::remove_all(out / "data");
    if (faults.empty()) fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape,
                         ::testing::Values("800x480", "1024x768", "1280x720", "1560x720", "2400x1080", "2560x1080"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == 'x') c = '_';
                             return "s" + n;
                         });

} // namespace
