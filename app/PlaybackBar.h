#pragma once
// The controls of a playback: what the keys and a tap on the bar ask for, and the bar drawn
// over the round. Keys: space pauses and resumes, the right arrow steps one frame, up and down
// change the speed (1/4, 1/2, 1, 2x), escape ends the playback. Read from the engine's input
// before the recorded input of the frame replaces it.
#include "app/replay/PlaybackControl.h"

namespace vm {
class Renderer;
}

namespace playback_bar {
// What this shown frame's keys and pointer presses ask for (None: nothing). A press on the bar
// while it is faded out (`barShown` false) only brings it back.
vm::replay::PlaybackControl::Command ReadCommand(const vm::replay::PlaybackControl::Layout& layout, bool barShown);
// Whether the viewer did anything this shown frame: a key, a press, a touch or a pointer move
// (from where it was at the last call, kept in `lastPointer`).
bool AnyInput(vm::Vec2& lastPointer);

struct Shown {
    double roundTime = 0, roundLength = 0;
    bool finished = false;
    double opacity = 1; // the bar fades out while nobody touches it
};
void Draw(vm::Renderer& r, const vm::replay::PlaybackControl::Layout& layout, const vm::replay::PlaybackControl& c,
          const Shown& shown);
} // namespace playback_bar
