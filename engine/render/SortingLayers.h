#pragma once
// Named sorting layers for drawing. Content sets their order once; drawing sorts by the layer's
// rank, then by the order inside the layer, then by submission.
#include <string>
#include <vector>

namespace vm::SortingLayers {

// The default order, back to front.
const std::vector<std::string>& Defaults();
// Replaces the order (back to front). "Default" is added at the front if missing.
void SetOrder(const std::vector<std::string>& backToFront);
const std::vector<std::string>& Order();
// Rank of a layer, 0 = back. Unknown names draw as "Default" (logged once per name).
int Rank(const std::string& name);
// -1 when the name is unknown (no log).
int Find(const std::string& name);
// Changes whenever SetOrder runs, so callers may cache ranks.
int Version();

} // namespace vm::SortingLayers
