#pragma once
// The layout of what is on screen, for checking screens at every size: one JSON line per visible
// node (screen, size, language, node path, kind, rectangle in pixels, and for texts whether the
// laid-out lines fit their box). tests/screens reads it and names the faults.
#include <ostream>
#include <string>

namespace layout_report {

// Writes a line for every visible node of every canvas now on screen. `screen` names the picture
// (a screen file, a page or a list of it), `language` "en" or "ru".
void Write(std::ostream& out, const std::string& screen, const std::string& language);

} // namespace layout_report
