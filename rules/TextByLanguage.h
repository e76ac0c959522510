#pragma once
// A screen text written in the screen file in both languages (texts that are not in the message
// table). Like Localization it follows the language setting every frame.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "rules/Localization.h"

class TextByLanguage : public vm::Component {
    VM_COMPONENT(TextByLanguage)
public:
    std::string english, russian;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("english", english);
        v.Visit("russian", russian);
    }
    void Awake() override { Apply(); }
    void Update() override { Apply(); }
    void Apply() {
        vm::UIText* t = gameObject()->GetComponent<vm::UIText>();
        if (!t) return;
        const std::string& want = Localization::CurrentLanguage() == "Russian" && !russian.empty() ? russian : english;
        if (t->text != want) t->text = want;
    }
};
