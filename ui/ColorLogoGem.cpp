/*
 * Start collects the pictures on this object and, under an AI, the sprite of that fighter's gem.
 * LateUpdate then copies colours onto them, writing just when a colour differs.
 */
#include "ui/ColorLogoGem.h"

#include "fighters/AI.h"
#include "fighters/Character.h"
#include "progression/ManagerData.h"

using namespace vm;

void ColorLogoGem::Fields(FieldVisitor& v) {
    v.Visit("dataColor", dataColor);
    v.Visit("image", image);
    v.Visit("spriteRenderer", spriteRenderer);
    v.Visit("ai", ai);
    v.Visit("aiGemSpriteRenderer", aiGemSpriteRenderer);
}

void ColorLogoGem::Start() {
    image = GetComponent<Image>();
    spriteRenderer = GetComponent<SpriteRenderer>();
    ai = gameObject()->GetComponentInParent<AI>();
    if (AI* a = ai.get())
        if (Character* c = a->character.get()) {
            // The character's own reference comes first; the gem object is searched for a sprite
            // when that is not set.
            if (c->gemSpriteRenderer) aiGemSpriteRenderer = c->gemSpriteRenderer;
            else if (GameObject* g = c->gem.get()) aiGemSpriteRenderer = g->GetComponent<SpriteRenderer>();
        }
}

void ColorLogoGem::LateUpdate() {
    const Color player = ManagerData::color();
    if (!(dataColor == player)) {
        dataColor = player;
        if (Image* i = image.get()) i->color = player;
        if (SpriteRenderer* s = spriteRenderer.get()) s->color = player;
    }
    // Inside the opponent the gem's own tint wins.
    SpriteRenderer* gem = aiGemSpriteRenderer.get();
    SpriteRenderer* self = spriteRenderer.get();
    // Compared with the sprite's actual colour, not dataColor, so a player tint written just above
    // is overridden in the same frame.
    if (gem && self && !(self->color == gem->color)) self->color = gem->color;
}
