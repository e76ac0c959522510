#pragma once
// Pictures of every screen file for review: DIR/<screen>.en.png and DIR/<screen>.ru.png.
#include <string>

namespace vm {
class Engine;
class Renderer;
} // namespace vm

// Writes both languages of every screen in content/screens/; returns the number of pictures
// written, or -1 when the folder cannot be made.
// With a report file, the layout of each picture goes there too (scenes/LayoutReport.h).
int WriteScreenPreviews(vm::Engine& engine, vm::Renderer& renderer, const std::string& dir,
                        const std::string& layoutReport = "");
