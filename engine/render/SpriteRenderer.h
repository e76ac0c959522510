#pragma once
// Draws one atlas picture with its object's world transform (a negative x scale mirrors it).
// The picture's size and pivot come from the atlas; `color` tints it (alpha fades it).
#include <string>

#include "engine/render/Renderable.h"

namespace vm {

class SpriteRenderer : public Renderable {
    VM_COMPONENT(SpriteRenderer)
public:
    std::string sprite;  // picture name; "" draws nothing
    Color color = Color::White();
    bool flipX = false, flipY = false;
    BlendMode blend = BlendMode::Alpha;

    void Fields(FieldVisitor& v) override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    void SetSprite(const std::string& name) { sprite = name; }
    void SetSprite(int pictureId); // by id (the name is looked up)
    int spriteId() const;          // -1 when the name is not in the atlas
    Vec2 size() const;             // world size of the picture before scaling, (0, 0) when missing
    // World-space corners' bounding box of the drawn picture.
    Rect WorldBounds() const;

private:
    mutable std::string cachedName_;
    mutable int cachedId_ = -1, cachedVersion_ = 0;
};

} // namespace vm
