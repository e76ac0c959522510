#include "world/Rope.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "fighters/Character.h"
#include "progression/ManagerData.h"

using namespace vm;

void Rope::Awake() {
    t_ = &transform();
    if (!sr) sr = GetComponent<LineRenderer>();
    if (!sr) {
        // A band drawn as a picture becomes a line of the same width, colour and layer.
        LineRenderer* line = gameObject()->AddComponent<LineRenderer>();
        float width = 0.06f;
        if (SpriteRenderer* band = GetComponent<SpriteRenderer>()) {
            const float pictureWidth = band->size().x > 0 ? band->size().x : 1.0f;
            // The absolute value keeps a mirrored object's width positive: scale -0.5 and picture
            // width 0.2 give 0.1.
            width = std::fabs(t_->lossyScale().x) * pictureWidth;
            line->startColor = line->endColor = band->color;
            line->sortingLayerName = band->sortingLayerName;
            line->sortingOrder = band->sortingOrder;
            band->SetEnabled(false);
        }
        line->startWidth = line->endWidth = width;
        line->SetEnabled(false);
        sr = line;
    }
    if (LineRenderer* line = sr.get()) {
        line->useWorldSpace = true;
        // LateUpdate writes points 0 and 1, so a line with any other count is reset to two.
        if (line->positionCount() != 2) line->SetPositions({t_->position(), t_->position()});
    }
    if (!ropeEnd)
        if (Transform* end = t_->Find("Rope End")) ropeEnd = end->gameObject();
    character = gameObject()->GetComponentInParent<Character>();
    if (Character* c = character.get()) aiGemSr = c->gemSpriteRenderer;
}

void Rope::Start() {
    t_->localPosition.x = 0;
    t_->localPosition.y = 0;
    HingeJoint2D* j = joint.get();
    if (!j) {
        Log::Dev("Rope on '%s' has no joint; it stays hidden", gameObject()->name.c_str());
        return;
    }
    GameObject* end = ropeEnd.get();
    if (!end) {
        end = Engine::Get().CreateObject("Rope End", gameObject());
        ropeEnd = end;
    }
    Rigidbody2D* connected = j->connectedBody().get();
    if (!connected) {
        // Joined to the world: nothing carries the far end, so the band never shows.
        end->SetParent(nullptr, false);
        end->transform.SetPosition(j->connectedAnchor());
        return;
    }
    end->SetParent(connected->gameObject(), false);
    // The anchor is in the connected body's own space, so it serves as the local position once the
    // end is that body's child, and the end then follows the body.
    end->transform.localPosition = {j->connectedAnchor().x, j->connectedAnchor().y, 0};
    ropeEndParent = connected->gameObject();
}

void Rope::Update() {
    LineRenderer* line = sr.get();
    if (!line) return;
    GameObject* parent = ropeEndParent.get();
    const bool on = parent && parent->activeInHierarchy();
    // Switching on waits for LateUpdate, which decides this frame's state anyway: a band that is
    // switched on here and off there every frame churns the engine's lists for nothing.
    if (on && !line->enabled()) switchOn_ = true;
    else if (!on && line->enabled()) line->SetEnabled(false);
}

void Rope::OnDisable() {
    // Stopped between the two updates: the band keeps the state the update gave it.
    if (!switchOn_) return;
    switchOn_ = false;
    if (LineRenderer* line = sr.get(); line && !line->enabled()) line->SetEnabled(true);
}

void Rope::LateUpdate() {
    LineRenderer* line = sr.get();
    switchOn_ = false;
    if (!line) return;
    // The player's ropes follow the player's colour as it is picked.
    if (coloredRopes)
        if (Character* c = character.get(); c && c->isPlayer) {
            const Color tint = ManagerData::color();
            if (!(line->startColor == tint)) line->startColor = line->endColor = tint;
        }
    if (!coloredRopes) {
        coloredRopes = true;
        Color tint = line->startColor;
        if (Character* c = character.get()) {
            if (c->isPlayer) tint = ManagerData::color();
            else if (SpriteRenderer* gem = aiGemSr ? aiGemSr.get() : c->gemSpriteRenderer.get()) tint = gem->color;
        }
        line->startColor = line->endColor = tint;
    }
    GameObject* end = ropeEnd.get();
    GameObject* parent = ropeEndParent.get();
    // Shown only while the far end's body is there and the two ends are apart.
    if (!end || !parent || !parent->activeInHierarchy()) {
        if (line->enabled()) line->SetEnabled(false);
        return;
    }
    const Vec2 from = t_->position();
    const Vec2 to = end->transform.position();
    const bool apart = (to - from).SqrLength() > kHiddenWithin * kHiddenWithin;
    if (line->enabled() != apart) line->SetEnabled(apart);
    if (!apart) return;
    line->SetPosition(0, from);
    line->SetPosition(1, to);
}
