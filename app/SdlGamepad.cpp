/*
 * Passes SDL game controller events to the engine's Input as buttons, axes and a connected flag.
 * Handle claims one controller by storing its id in which_ and drops events from others until that
 * one is removed and which_ returns to -1. Its return value tells that the event was of a
 * controller kind handled here, not that it had an effect.
 */
#include "app/SdlGamepad.h"

#include "engine/core/Input.h"
#include "engine/core/Log.h"

using vm::Input;
using vm::PadAxis;
using vm::PadButton;

namespace {

PadButton ButtonOf(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
    // Buttons outside the list become Count, which Handle passes on like the others.
    default: return PadButton::Count;
    }
}

PadAxis AxisOf(Uint8 a) {
    switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return PadAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return PadAxis::RightTrigger;
    default: return PadAxis::Count;
    }
}

} // namespace

SdlGamepad::~SdlGamepad() {
    if (open_) SDL_GameControllerClose(open_);
}

void SdlGamepad::LoseFocus() {
    // Read first, because the next call clears it; the last call puts it back, so the pad stays
    // connected with nothing held.
    const bool connected = Input::padConnected();
    Input::SetPadConnected(false); // lets go of everything
    Input::SetPadConnected(connected);
}

bool SdlGamepad::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        if (which_ >= 0) return true; // one gamepad plays; a second waits
        // A device index; made-up events in tests have no device behind them.
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
            open_ = SDL_GameControllerOpen(e.cdevice.which);
            // which_ is still -1 here, so a later added event can claim a controller.
            if (!open_) {
                vm::Log::Warn("gamepad %d could not be opened: %s", e.cdevice.which, SDL_GetError());
                return true;
            }
            // The added event carries a device index, but later events carry the instance id, so
            // the id is what must be stored for their comparisons to match.
            which_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open_));
        } else {
            which_ = e.cdevice.which;
        }
        Input::SetPadConnected(true);
        vm::Log::Info("gamepad connected: the right-hand fighter of a duel takes it");
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        if (e.cdevice.which != which_) return true;
        // open_ is null when the pad was claimed without the SDL subsystem.
        if (open_) SDL_GameControllerClose(open_);
        open_ = nullptr;
        which_ = -1;
        Input::SetPadConnected(false);
        vm::Log::Info("gamepad disconnected: the right-hand fighter of a duel takes the keyboard");
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.which != which_) return true;
        if (e.type == SDL_CONTROLLERBUTTONDOWN) Input::PressPadButton(ButtonOf(e.cbutton.button));
        else Input::ReleasePadButton(ButtonOf(e.cbutton.button));
        return true;
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.which != which_) return true;
        const PadAxis a = AxisOf(e.caxis.axis);
        // -32768..32767; a little dead zone so a worn stick rests at the centre.
        float v = static_cast<float>(e.caxis.value) / 32767.0f;
        // The zone ends at a raw value of about 3932: 3932 gives 0, 3933 passes as roughly 0.12.
        // The rest is not rescaled, so the output jumps there instead of growing from 0. Triggers
        // go through the same cut.
        if (v > -0.12f && v < 0.12f) v = 0;
        Input::SetPadAxis(a, v);
        return true;
    }
    default: return false;
    }
}
