#pragma once
// The scenes of the build list, built in code as an editor would lay them out.
#include <functional>

namespace scenes {
void Boot();
void Consent();
void Startup();
void Customization();
void Arena(int buildIndex);
} // namespace scenes
