#pragma once
// A band between the two ends of one of a fighter's body joints, drawn as a line. While the
// joint holds its two anchors together the band is invisible; when a hit pulls the parts apart
// it shows, in the fighter's colour.
#include "engine/core/Engine.h"
#include "engine/physics/Joints.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"

class Character;

class Rope : public vm::Component {
    VM_COMPONENT(Rope)
public:
    static constexpr float kHiddenWithin = 0.1f; // world units between the two ends

    vm::Ref<vm::HingeJoint2D> joint;     // set by the fighter for the joint it joins
    vm::ObjRef ropeEnd;                  // the far end; moves onto the connected body at start
    vm::Ref<vm::LineRenderer> sr;        // the band
    vm::Ref<Character> character;
    vm::Ref<vm::SpriteRenderer> aiGemSr; // the fighter's gem picture, for the opponent's colour
    vm::ObjRef ropeEndParent;
    bool coloredRopes = false;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("joint", joint);
        v.Visit("ropeEnd", ropeEnd);
        v.Visit("sr", sr);
        v.Visit("character", character);
        v.Visit("aiGemSr", aiGemSr);
        v.Visit("ropeEndParent", ropeEndParent);
        v.Visit("coloredRopes", coloredRopes);
    }
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    vm::Transform* t_ = nullptr; // its own placement (lives as long as the component)
    bool switchOn_ = false;      // Update found the far end there; LateUpdate shows the band or not
};
