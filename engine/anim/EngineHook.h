#pragma once
// A per-engine list of components served by one engine system. The system is added to the current
// engine the first time a component joins; when that engine goes away the list goes with it, so the
// next engine (the next test) starts clean.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"

namespace vm::detail {

template <class T>
class EngineHook {
public:
    using Step = std::function<void(T&, float dt)>;
    EngineHook(Phase phase, Step step) : phase_(phase), step_(std::move(step)) {}

    void Join(T* c) {
        auto list = list_.lock();
        if (!list) {
            list = std::make_shared<std::vector<Ref<T>>>();
            list_ = list;
            Step step = step_;
            // The system owns the list; the list dies with the engine's systems.
            Engine::Get().AddSystem(phase_, [list, step](float dt) {
                auto snapshot = *list; // hooks may join or leave while we run
                for (auto& r : snapshot)
                    if (T* t = r.get(); t && t->isActiveAndEnabled()) step(*t, dt);
                list->erase(std::remove_if(list->begin(), list->end(), [](const Ref<T>& r) { return !r; }),
                            list->end());
            });
        }
        Ref<T> r(c);
        if (std::find(list->begin(), list->end(), r) == list->end()) list->push_back(r);
    }
    void Leave(T* c) {
        if (auto list = list_.lock()) {
            Ref<T> r(c);
            list->erase(std::remove(list->begin(), list->end(), r), list->end());
        }
    }

private:
    Phase phase_;
    Step step_;
    std::weak_ptr<std::vector<Ref<T>>> list_;
};

} // namespace vm::detail
