/*
 * Each frame, hooks in the after-late phase ease the camera towards the weighted mean of its
 * targets and, where a shake is enabled too, lay a fading offset over the result. A follow step
 * ages the targets, works out a goal position and view size, then closes part of the gap to both.
 * With both components on one object, the shake drives the frame: it takes its last offset away,
 * runs the follow step, then adds a new offset. That order keeps the wobble out of the smoothing,
 * which starts from the camera's current position.
 */
#include "engine/anim/CameraFollow.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/EngineHook.h"
#include "engine/core/Log.h"

namespace vm {

namespace {

detail::EngineHook<CameraFollow>& FollowHook() {
    static detail::EngineHook<CameraFollow> hook(Phase::AfterLate, [](CameraFollow& f, float) {
        // A shake on the same camera runs the follow step between taking its offset away and
        // adding the next one.
        if (auto* s = f.GetComponent<CameraShake>(); s && s->isActiveAndEnabled()) return;
        f.Step(f.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    });
    return hook;
}

detail::EngineHook<CameraShake>& ShakeHook() {
    static detail::EngineHook<CameraShake> hook(Phase::AfterLate, [](CameraShake& s, float) {
        s.Restore();
        if (auto* f = s.GetComponent<CameraFollow>(); f && f->isActiveAndEnabled())
            f->Step(f->useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
        s.Apply(s.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    });
    return hook;
}

// Grows linearly with the target's age: 0.5 s into a 2 s blend gives 0.25. A blend time of zero or
// less counts fully at once and avoids the division.
float BlendWeight(const CameraTarget& t) {
    if (t.blendInTime <= 0) return 1;
    return Clamp01(t.age / t.blendInTime);
}

template <class T>
T* OnMainCameraOrAnywhere() {
    if (!Engine::Exists()) return nullptr;
    if (Camera* c = Camera::main())
        if (T* t = c->GetComponent<T>()) return t;
    return Engine::Get().FindObjectOfType<T>();
}

// A small private generator: shakes must not draw from the game's random stream.
uint32_t g_shakeSeed = 0x9e3779b9u;
float ShakeRandom01() {
    g_shakeSeed = g_shakeSeed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays below 1.
    return static_cast<float>(g_shakeSeed >> 8) / static_cast<float>(1u << 24);
}

} // namespace

// ---- CameraFollow ----

void CameraFollow::OnEnable() { FollowHook().Join(this); }
void CameraFollow::OnDisable() { FollowHook().Leave(this); }

CameraFollow* CameraFollow::instance() { return OnMainCameraOrAnywhere<CameraFollow>(); }

Camera* CameraFollow::cam() const { return GetComponent<Camera>(); }

void CameraFollow::AddTarget(GameObject* target, float h, float v, float blendInTime, Vec2 offset) {
    if (!target) {
        Log::Warn("CameraFollow: AddTarget without a target");
        return;
    }
    // A target already in the list keeps its age, so updating it does not restart its blend.
    for (auto& t : targets)
        if (t.target.get() == target) {
            t.horizontalInfluence = h;
            t.verticalInfluence = v;
            t.blendInTime = blendInTime;
            t.offset = offset;
            return;
        }
    targets.push_back(CameraTarget{ObjRef(target), h, v, blendInTime, offset, 0});
}

bool CameraFollow::RemoveTarget(GameObject* target) {
    if (!target) return false;
    auto it = std::find_if(targets.begin(), targets.end(), [&](const CameraTarget& t) { return t.target.get() == target; });
    if (it == targets.end()) return false;
    targets.erase(it);
    return true;
}

bool CameraFollow::HasTarget(const GameObject* target) const {
    return target && std::any_of(targets.begin(), targets.end(),
                                 [&](const CameraTarget& t) { return t.target.get() == target; });
}

// Inactive targets stay in the list and count again once reactivated.
int CameraFollow::targetCount() const {
    int n = 0;
    for (const auto& t : targets)
        if (GameObject* o = t.target.get(); o && o->activeInHierarchy()) ++n;
    return n;
}

// Orthographic size is half the view's height: a width of 16 at aspect 2 needs 16 * 0.5 / 2 = 4. A
// result of 0 means no lower limit when GoalSize takes the larger value.
float CameraFollow::SizeForWidth(float width, float aspect) {
    if (width <= 0 || !(aspect > 0)) return 0;
    return width * 0.5f / aspect;
}

// Averages each axis separately by influence times blend weight: x = 0 at weight 1 and x = 10 at
// weight 0.25 give 2.5 / 1.25 = 2. An axis with almost no total weight, or one not followed, keeps
// the camera's present coordinate. The entries in seen_ point into targets, so they hold only
// until that list changes.
Vec2 CameraFollow::GoalPosition() const {
    Vec2 cur = transform().position();
    float wx = 0, sx = 0, wy = 0, sy = 0;
    // The living targets' places, kept for the view check below: a target's place walks its
    // whole chain of parents.
    seen_.clear();
    for (const auto& t : targets) {
        GameObject* o = t.target.get();
        if (!o || !o->activeInHierarchy()) continue;
        Vec2 p = o->transform.position() + t.offset;
        seen_.push_back({&t, p});
        float w = BlendWeight(t);
        wx += w * t.horizontalInfluence;
        sx += w * t.horizontalInfluence * p.x;
        wy += w * t.verticalInfluence;
        sy += w * t.verticalInfluence * p.y;
    }
    Vec2 goal = cur;
    if (followHorizontal && wx > 1e-6f) goal.x = sx / wx;
    if (followVertical && wy > 1e-6f) goal.y = sy / wy;
    return zoomToFit ? goal : KeepTargetsInView(goal);
}

Vec2 CameraFollow::KeepTargetsInView(Vec2 goal) const {
    // A view of fixed size heading for the mean can leave the outermost targets outside (a
    // fighter that lost parts weighs less than one that has them all). Stay as near the mean as
    // keeps every target inside; once they no longer fit, centre on their extent.
    const Camera* c = cam();
    if (!c) return goal;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool anyX = false, anyY = false;
    for (const Seen& s : seen_) {
        const CameraTarget& t = *s.target;
        const Vec2 p = s.at;
        // The flags let the first counted place set both bounds; starting from 0 would stretch the
        // extent to the origin.
        if (t.horizontalInfluence > 0) {
            minX = anyX ? std::min(minX, p.x) : p.x;
            maxX = anyX ? std::max(maxX, p.x) : p.x;
            anyX = true;
        }
        if (t.verticalInfluence > 0) {
            minY = anyY ? std::min(minY, p.y) : p.y;
            maxY = anyY ? std::max(maxY, p.y) : p.y;
            anyY = true;
        }
    }
    // With places from 0 to 10, half view 8 and margin 1, the centre may lie from 3 to 7, so a
    // mean of 2 becomes 3. With half view 5 the limits cross (6 and 4), and the middle, 5, is
    // used.
    auto keep = [this](float at, float lo, float hi, float half) {
        const float from = hi + margin - half, to = lo - margin + half;
        return from <= to ? Clamp(at, from, to) : (lo + hi) / 2;
    };
    if (followHorizontal && anyX) goal.x = keep(goal.x, minX, maxX, c->halfWidth());
    if (followVertical && anyY) goal.y = keep(goal.y, minY, maxY, c->orthographicSize);
    return goal;
}

float CameraFollow::GoalSize() const {
    const Camera* c = cam();
    float current = c ? c->orthographicSize : minSize;
    // The lower bound of 1 prevents a division by a zero screen height.
    float aspect = static_cast<float>(Screen::width()) / std::max(1, Screen::height());
    float size = current;
    if (zoomToFit) {
        Vec2 centre = GoalPosition();
        float halfW = 0, halfH = 0;
        bool any = false;
        for (const auto& t : targets) {
            GameObject* o = t.target.get();
            if (!o || !o->activeInHierarchy()) continue;
            Vec2 d = o->transform.position() + t.offset - centre;
            // Scaling the distance by the blend weight widens the view gradually: a new target 8
            // units away at weight 0.25 asks for only 2.
            float w = BlendWeight(t);
            if (t.horizontalInfluence > 0) halfW = std::max(halfW, std::fabs(d.x) * w);
            if (t.verticalInfluence > 0) halfH = std::max(halfH, std::fabs(d.y) * w);
            any = true;
        }
        if (any) {
            // Width is converted to a size through the aspect: halfW 9, halfH 2, margin 1 and
            // aspect 2 give max(3, 5) = 5.
            size = std::max(halfH + margin, (halfW + margin) / aspect);
            // If maxSize is below minSize, minSize wins. The reference width is applied after this
            // clamp, so it can push the size past maxSize.
            size = Clamp(size, minSize, std::max(minSize, maxSize));
        }
    }
    // Narrow screens: never show less than the reference width.
    return std::max(size, SizeForWidth(referenceWidth, aspect));
}

// Ages are left alone, so a target still blending in pulls the mean only with its present weight.
void CameraFollow::CenterOnTargets() {
    transform().SetPosition(GoalPosition());
    if (Camera* c = cam()) c->orthographicSize = GoalSize();
}

void CameraFollow::Step(float dt) {
    // Only targets whose object is gone are dropped; inactive ones remain.
    targets.erase(std::remove_if(targets.begin(), targets.end(), [](const CameraTarget& t) { return !t.target; }),
                  targets.end());
    for (auto& t : targets) t.age += dt;
    Vec2 goal = GoalPosition();
    float size = GoalSize();
    float k = 1;
    // The exponential makes smoothing towards a still goal independent of frame rate: one step of
    // dt = smoothTime closes about 63% of the gap, as do two of half that length. A dt of zero
    // holds the camera still, unless smoothTime is zero, which snaps.
    if (smoothTime > 0) k = dt > 0 ? 1 - std::exp(-dt / smoothTime) : 0;
    Vec2 cur = transform().position();
    transform().SetPosition(Vec2::Lerp(cur, goal, k));
    if (Camera* c = cam()) c->orthographicSize = Lerp(c->orthographicSize, size, k);
}

// ---- CameraShake ----

std::vector<ShakePreset> CameraShake::DefaultPresets() {
    return {
        ShakePreset{"Hit", {0.25f, 0.25f}, 0.35f, 22},
        ShakePreset{"Explosion", {0.8f, 0.6f}, 0.9f, 16},
        ShakePreset{"Small", {0.08f, 0.08f}, 0.2f, 30},
    };
}

CameraShake* CameraShake::instance() { return OnMainCameraOrAnywhere<CameraShake>(); }

void CameraShake::OnEnable() { ShakeHook().Join(this); }
void CameraShake::OnDisable() {
    // Once the hook is left, no later step would take the offset away.
    Restore();
    active_.clear();
    ShakeHook().Leave(this);
}

bool CameraShake::Shake(const std::string& preset) {
    for (const auto& p : presets)
        if (p.name == preset) {
            Shake(p);
            return true;
        }
    Log::Warn("CameraShake: no preset \"%s\"", preset.c_str());
    return false;
}

bool CameraShake::Shake(int presetIndex) {
    if (presetIndex < 0 || presetIndex >= static_cast<int>(presets.size())) {
        Log::Warn("CameraShake: no preset %d (there are %zu)", presetIndex, presets.size());
        return false;
    }
    Shake(presets[presetIndex]);
    return true;
}

// Shakes add up rather than replace each other. Each runs on its own copy of the preset, and the
// random phases make repeats differ. The duration check also protects the division in Apply.
void CameraShake::Shake(const ShakePreset& preset) {
    if (!(preset.duration > 0)) return;
    Running r;
    r.preset = preset;
    r.phaseX = ShakeRandom01() * 2 * kPi;
    r.phaseY = ShakeRandom01() * 2 * kPi;
    active_.push_back(r);
}

void CameraShake::StopShaking() {
    Restore();
    active_.clear();
}

void CameraShake::Restore() {
    if (offset_.x != 0 || offset_.y != 0) {
        // Untouched since the last shake step: go back exactly, so rest is rest to the last bit.
        Vec2 now = transform().position();
        // If something else moved the camera meanwhile, that move is kept: base 5, offset 1, then
        // moved to 8 gives 7.
        transform().SetPosition(now == shaken_ ? base_ : now - offset_);
    }
    offset_ = {0, 0};
}

// Needs Restore to have run first, otherwise the old offset would become part of base_.
void CameraShake::Apply(float dt) {
    Vec2 off{0, 0};
    for (auto& r : active_) {
        r.t += dt;
        const ShakePreset& p = r.preset;
        if (r.t >= p.duration) continue;
        // The squared fade dies away quickly: halfway through, a strength of 0.8 is down to at
        // most 0.2, as the wave's two parts sum to no more than 1.
        float fade = 1 - r.t / p.duration;
        float env = fade * fade;
        float w = 2 * kPi * p.frequency * r.t;
        // Two incommensurate waves per axis read as noise rather than a wobble.
        auto wave = [&](float phase) { return 0.65f * std::sin(w + phase) + 0.35f * std::sin(1.73f * w + 2 * phase); };
        off.x += p.strength.x * env * wave(r.phaseX);
        off.y += p.strength.y * env * wave(r.phaseY);
    }
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [](const Running& r) { return r.t >= r.preset.duration; }),
                  active_.end());
    base_ = transform().position();
    if (off.x != 0 || off.y != 0) transform().SetPosition(base_ + off);
    // Read back from the transform, because Restore compares this with a later reading for exact
    // equality.
    shaken_ = transform().position();
    offset_ = off;
}

} // namespace vm
