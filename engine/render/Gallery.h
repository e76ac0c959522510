#pragma once
// The picture gallery: every atlas picture on a grid with its name and world size, for people
// drawing the content. `velmora --gallery` builds it; with --headless --screenshot it becomes a PNG.
#include <string>

namespace vm {

class Engine;
class Renderer;

struct GalleryOptions {
    int page = 0;                 // 0-based; pages hold as many cells as fit the screen
    float cellWidth = 160, cellHeight = 150; // pixels
    std::string filter;           // only names containing this ("" = all)
};

// Builds the gallery in the current engine (a camera and one object per picture, under a root
// named "Gallery", which replaces an earlier gallery). Returns the number of pages.
int BuildGalleryScene(const GalleryOptions& options = {});
int GalleryPageCount(const GalleryOptions& options = {});
// Renders every page and writes pathPrefix + "-1.png", "-2.png"... Returns the pages written.
int SaveGallery(Engine& engine, Renderer& renderer, const std::string& pathPrefix, GalleryOptions options = {});

} // namespace vm
