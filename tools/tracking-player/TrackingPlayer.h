#pragma once
// A pointer player for measurements: it plays as a person who only shoots. It presses Play,
// declines the tutorial, closes a window a stray tap opened, and in a fight follows the
// opponent's chest with its eyes a quarter of a second late and taps there (with some aim error)
// every 0.35 to 0.6 s; down, then up a frame later, as a finger. It reads the game's objects only
// to know where things are on the screen, and answers only through the pointer.
// Built into a copy of the program by scripts/build-tracking-player, for this tree or an older one.
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/UI.h"
#include "fighters/Character.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"

class TrackingPlayer {
public:
    explicit TrackingPlayer(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    void Step(float dt) {
        clock_ += dt;
        if (down_) { // a finger lifts a frame after it touched
            vm::Input::ReleaseButton(0);
            down_ = false;
        }
        Look();
        if (clock_ < next_) return;
        vm::Vec2 p;
        for (const char* name : {"DeclineTutorial", "CloseGoals", "CloseArenas", "Continue", "Play"})
            if (vm::UI::FindVisibleNode(name, {0.5f, 0.5f}, p)) {
                Tap(p);
                next_ = clock_ + 1.0f;
                return;
            }
        if (!seen_.empty() && clock_ - seen_.front().t >= kReaction) {
            const vm::Vec2 aim = seen_.front().p;
            const float r = kAimError * std::sqrt(Uniform()), a = 6.2831853f * Uniform();
            Tap({aim.x + r * std::cos(a), aim.y + r * std::sin(a)});
        }
        next_ = clock_ + 0.35f + 0.25f * Uniform();
    }

private:
    static constexpr float kReaction = 0.25f; // seconds between seeing and tapping
    static constexpr float kAimError = 30;    // pixels
    struct Seen {
        float t;
        vm::Vec2 p;
    };

    // Where the opponent's chest is on the screen now, remembered for the reaction delay.
    void Look() {
        const ManagerGameplay* g = ManagerGameplay::instance;
        const Character* them = g ? g->rightCharacter.get() : nullptr;
        const Character* me = g ? g->leftCharacter.get() : nullptr;
        vm::Camera* cam = ManagerScene::sceneCamera.get();
        const vm::GameObject* chest = them ? them->chest.get() : nullptr;
        if (!chest || !me || !cam || them->isDefeated || me->isDefeated || g->isDemo) {
            seen_.clear();
            return;
        }
        seen_.push_back({clock_, cam->WorldToScreenPoint(chest->transform.position())});
        while (seen_.size() > 1 && clock_ - seen_[1].t >= kReaction) seen_.pop_front();
    }
    void Tap(vm::Vec2 p) {
        vm::Input::SetPointer(p);
        vm::Input::PressButton(0);
        down_ = true;
    }
    float Uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
    }

    uint64_t state_;
    float clock_ = 0, next_ = 1;
    bool down_ = false;
    std::deque<Seen> seen_;
};
