/*
 * Resolves a picture name to an atlas id and submits that picture with the object's world matrix.
 * The name is the lasting reference: spriteId looks it up again when the name or the atlas version
 * changes, and Submit, size and WorldBounds all go through it.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/Sprites.h"

namespace vm {

void SpriteRenderer::Fields(FieldVisitor& v) {
    v.Visit("sprite", sprite);
    v.Visit("color", color);
    v.Visit("flipX", flipX);
    v.Visit("flipY", flipY);
    v.Visit("blend", blend);
    RenderableFields(v);
}

int SpriteRenderer::spriteId() const {
    // A missing name is cached as -1 too, so the lookup is not repeated until the name or the
    // atlas changes.
    if (cachedVersion_ != Sprites::Version() || cachedName_ != sprite) {
        cachedName_ = sprite;
        cachedVersion_ = Sprites::Version();
        cachedId_ = sprite.empty() ? -1 : Sprites::FindOrWarn(sprite, "sprite");
    }
    return cachedId_;
}

void SpriteRenderer::SetSprite(int id) {
    const PictureInfo* p = Sprites::Get(id);
    sprite = p ? p->name : std::string();
}

Vec2 SpriteRenderer::size() const {
    const PictureInfo* p = Sprites::Get(spriteId());
    return p ? p->worldSize : Vec2{0, 0};
}

Rect SpriteRenderer::WorldBounds() const {
    const PictureInfo* p = Sprites::Get(spriteId());
    if (!p) return {};
    Affine2 m = transform().WorldMatrix();
    // The pivot is the local origin: pivot (0.5, 0.5) with size 2 x 1 spans x -1..1 and y
    // -0.5..0.5.
    float x0 = -p->pivot.x * p->worldSize.x, x1 = (1 - p->pivot.x) * p->worldSize.x;
    float y0 = -p->pivot.y * p->worldSize.y, y1 = (1 - p->pivot.y) * p->worldSize.y;
    Vec2 c[4] = {m.Apply({x0, y0}), m.Apply({x1, y0}), m.Apply({x1, y1}), m.Apply({x0, y1})};
    float lx = c[0].x, ly = c[0].y, hx = c[0].x, hy = c[0].y;
    for (const Vec2& q : c) {
        lx = std::min(lx, q.x);
        ly = std::min(ly, q.y);
        hx = std::max(hx, q.x);
        hy = std::max(hy, q.y);
    }
    return {lx, ly, hx - lx, hy - ly};
}

void SpriteRenderer::Submit(DrawList& out, const DrawContext& ctx) {
    int id = spriteId();
    if (id < 0 || color.a <= 0) return;
    out.AddSprite(id, ctx.worldToPixels * transform().WorldMatrix(), color, flipX, flipY, Key(blend));
}

} // namespace vm
