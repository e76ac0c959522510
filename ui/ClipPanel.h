#pragma once
// Saving a video of a round from the HUD: after a defeat the "Save clip" control shows for a few
// seconds; the pause menu's "Save last round" asks the same. The panel only signals the wish
// (OnSaveClip, OnSaveLastRound) and shows what it is told: a progress bar while the clip is
// drawn elsewhere, then a line that says where the file is. Layout: the "clipPanel" node of
// content/screens/hud.json; texts: clip.* in content/texts/.
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

class ClipPanel : public vm::Component {
    VM_COMPONENT(ClipPanel)
public:
    static constexpr float kOfferSeconds = 5;   // real seconds "Save clip" stays after a defeat
    static constexpr float kResultSeconds = 6;  // real seconds the result line stays
    static inline ClipPanel* instance = nullptr;
    static inline vm::Event<> OnSaveClip;       // the HUD control after a defeat
    static inline vm::Event<> OnSaveLastRound;  // the pause menu's control

    vm::ObjRef saveClipButton, clipProgress;
    vm::Ref<vm::UIText> saveClipLabel, clipStatus;
    vm::Ref<vm::Image> clipProgressFill;
    vm::Ref<vm::UIText> pauseLabel; // the pause menu's "Save last round"

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    // While a clip is drawn: 0..1.
    void ShowProgress(float fraction);
    void ShowSaved(const std::string& path);
    void ShowFailed(const std::string& why);
    bool offering() const { return offerLeft_ > 0; }

    void Bind(vm::GameObject* panelRoot);
    // The controls' labels in the current language (again when it changes).
    void RefreshTexts();
    static void RegisterHandlers();

private:
    void Defeat();
    void Status(const std::string& line);
    float offerLeft_ = 0;
    float resultLeft_ = 0;
    bool busy_ = false;
    std::string language_;
};
