/*
 * Stands in for a real component in lifecycle tests: its hooks append labelled lines to a journal
 * the test owns, and the test then checks how often and in what order they ran. Several components
 * can share one journal, told apart by label.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/Engine.h"

// Records every hook into a shared journal as "<name>:<hook>".
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    int Count(const std::string& s) const {
        int n = 0;
        for (auto& l : lines) n += l == s;
        return n;
    }
    // Gives the first match. A missing line gives -1, below every real index, so an order check
    // needs a count beside it.
    int IndexOf(const std::string& s) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == s) return static_cast<int>(i);
        return -1;
    }
};

class Recorder : public vm::Component {
    VM_COMPONENT(Recorder)
    Journal* journal = nullptr;
    std::string label = "r";
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    bool OnMessage(const std::string& name) override {
        Log("Message " + name);
        // Only "Break" counts as handled, though other messages are logged too.
        return name == "Break";
    }

private:
    void Log(const std::string& hook) {
        if (journal) journal->Add(label + ":" + hook);
    }
};
