#include "engine/audio/AudioClip.h"

#include <cmath>

namespace vm {

float DbToGain(float db) {
    if (!(db > -80.0f)) return 0.0f; // also catches NaN
    return std::pow(10.0f, db / 20.0f);
}

float GainToDb(float gain) {
    if (!(gain > 1e-4f)) return -80.0f;
    return 20.0f * std::log10(gain);
}

} // namespace vm
