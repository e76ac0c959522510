#pragma once
// Previous/next arrows through the owned arenas and "Random": the arena the fights are held in.
// The choice is written into the record on every change; closing the selector after a change
// moves a running fight on to the chosen arena.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class ArenaSelectorUI : public vm::Component {
    VM_COMPONENT(ArenaSelectorUI)
public:
    static inline ArenaSelectorUI* instance = nullptr;

    std::string randomArenaImage = "Arena Random";
    int previousArenaIndex = -1;
    int arenaIndex = -1;
    vm::Ref<vm::UIText> arenaName;
    vm::Ref<vm::Image> arenaSprite;

    // Set when its object wakes, or by the scene that builds it switched off.
    ~ArenaSelectorUI() override {
        if (instance == this) instance = nullptr;
    }

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("randomArenaImage", randomArenaImage);
        v.Visit("arenaName", arenaName);
        v.Visit("arenaSprite", arenaSprite);
    }
    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    void OnEnable() override;
    void OnDisable() override;

    void PreviousArena();
    void NextArena();

    void Bind(vm::GameObject* screenRoot);
    // Handlers of the selector and of the controls that open and close it.
    static void RegisterHandlers();

    // The name of the random choice in a language ("" for one the game does not speak).
    static std::string RandomName(const std::string& language);

private:
    void UpdateDisplay();
    bool IsLocked(int position) const;
    int Count() const;
};
