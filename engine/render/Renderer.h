#pragma once
// The renderer: draws the world through the main camera, then the screen pass (UI) on top.
//
// Window (the app):
//   auto r = vm::Renderer::CreateForWindow(window);   // accelerated, software as a fallback
//   r->Attach(engine);                                // draws at the end of every engine.Frame()
// Headless (tests, --headless, tools):
//   auto r = vm::Renderer::CreateHeadless(1280, 720); // software, into memory; sets Screen
//   r->Attach(engine);
//   engine.Frame(1 / 60.f);
//   r->SaveScreenshot("out/frame.png");
//
// Build the atlas (vm::Sprites::Build) before or after; the renderer uploads it when it changes.
//
// Screen pass (UI): pixels with the origin at the bottom left (y up), like Input's pointer.
// Calls made during a frame (Update, LateUpdate, routines, or a screen pass callback added with
// AddScreenPass) are drawn at the end of that frame, sorted by `order`, then by call order.
//   r->DrawScreenRect(Sprites::Find("Square"), {20, 20, 200, 60}, Color{0, 0, 0, 0.5f}, 100);
//   r->DrawScreenText("Souls: 12", style, {20, 700, 0, 0}, TextAnchor::UpperLeft, 101);
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "engine/render/DrawList.h"
#include "engine/render/Text.h"

struct SDL_Window;

namespace vm {

class Engine;

struct FrameStats {
    int worldItems = 0, screenItems = 0;
    int batches = 0;   // geometry calls
    int culled = 0;    // items outside the view
    int vertices = 0;
    double milliseconds = 0; // CPU time of the last frame's drawing
};

class Renderer {
public:
    // Accelerated renderer for the window (vsync on request); falls back to software.
    // nullptr with a log line when neither works.
    static std::unique_ptr<Renderer> CreateForWindow(SDL_Window* window, bool vsync = true);
    // Software renderer into an in-memory picture of this size. Also sets Screen to the size.
    static std::unique_ptr<Renderer> CreateHeadless(int width, int height);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer created last (nullptr when none).
    static Renderer* Current();

    // Draws at the end of each frame of this engine (Phase::Render). Detach before the engine dies
    // (the destructor does it when the engine is still there).
    void Attach(Engine& engine);
    void Detach();
    bool attached() const;
    // Collects, sorts and draws one frame now (what the attached system calls).
    void RenderFrame();

    // Headless only: the software renderer turns the lists into pixels only when a screenshot is
    // taken (pixels cost ~25 ns each there); on turns that into every frame (benchmarks). A window
    // always draws every frame.
    void SetDrawEveryFrame(bool on);
    // After uploading the atlas, free its pixels in memory (Sprites::ReleasePixels); a later
    // upload (lost textures, a rebuilt atlas) brings them back first. Off by default: tests read them.
    void SetReleaseAtlasPixels(bool on);
    // Headless without pixels: off skips the lists too (a run that takes one screenshot at its
    // end), except for the frame after MakeListsNextFrame. A screenshot after frames without
    // lists builds them from the state at that moment. On by default: tests read the lists.
    void SetListsEveryFrame(bool on);
    void MakeListsNextFrame();
    // Software: on (the default), our own fills and blits draw with SDL's pixels, faster; off,
    // everything goes through SDL's own paths, the reference they must match byte for byte. A
    // headless renderer draws its last frame again, the new way, at the next read.
    void SetSoftwareShortcuts(bool on);
    // A window: on, each frame is drawn but shown only by Present(), so the caller chooses the
    // moment (a timer standing in for the display's refresh). Finish() has the frame's drawing
    // done (the GPU's too), so the present that follows is only the copy to the screen.
    void SetPresentLater(bool on);
    void Finish();
    void Present();

    // The size drawn at: the picture's (SetPictureSize) or else the output's.
    int width() const;
    int height() const;
    // A picture of a fixed size shown whole in the output (a round played back at the size it
    // was played at, in a window of another): the frame is drawn at that size, then scaled to
    // fit the output, centred, the bands beside it black. Overlay passes draw over it all in the
    // output's own pixels. 0, 0: the output's own size (the default).
    void SetPictureSize(int width, int height);
    int outputWidth() const;
    int outputHeight() const;
    // Where the picture lies in the output (pixels, origin bottom left).
    Rect pictureRect() const;
    bool headless() const;
    // After the GPU lost its textures (Android: the app was in the background).
    void ReloadTextures();

    // ---- Screen pass ----
    // A rectangle of a picture (Sprites::White() for a plain colour). `uv` picks a part of the
    // picture (0..1 from its bottom left): a fill amount or a slice.
    void DrawScreenRect(int picture, Rect pixels, Color color, int order, const Rect* clip = nullptr,
                        Rect uv = {0, 0, 1, 1}, BlendMode blend = BlendMode::Alpha);
    // A whole picture through a transform that maps its unit square (0..1 from the bottom left)
    // to pixels: turned or mirrored UI pictures (pointers, joystick knobs).
    void DrawScreenPicture(int picture, const Affine2& unitToPixels, Color color, int order,
                           const Rect* clip = nullptr, BlendMode blend = BlendMode::Alpha);
    // Triangles in pixels; vertex uv in the picture's 0..1 space (radial fills, nine-slices).
    void DrawScreenMesh(int picture, const Vertex* vertices, size_t vertexCount, const uint32_t* indices,
                        size_t indexCount, int order, const Rect* clip = nullptr,
                        BlendMode blend = BlendMode::Alpha);
    // Text placed in `box` by `anchor` (a zero-size box is a point). `scale` multiplies every size
    // (the canvas scale); glyphs are rasterized at the final size. Returns the block's rectangle.
    // An outline's offsets are layout pixels (y down), drawn under the text in its colour.
    Rect DrawScreenText(std::string_view text, const TextStyle& style, Rect box, TextAnchor anchor, int order,
                        const Rect* clip = nullptr, float scale = 1, const TextOutline* outline = nullptr);
    // A callback run every frame just before sorting, to draw the screen pass. Returns an id.
    int AddScreenPass(std::function<void(Renderer&)> fn);
    // Like AddScreenPass, drawn after the fitted picture in the output's pixels (see
    // SetPictureSize). RemoveScreenPass removes either kind.
    int AddOverlayPass(std::function<void(Renderer&)> fn);
    void RemoveScreenPass(int id);

    // ---- Inspection ----
    // The last drawn frame's sorted lists.
    const DrawList& lastWorld() const;
    const DrawList& lastScreen() const;
    const FrameStats& stats() const;
    // Texts kept as pictures of their own (drawn as one quad while they do not change).
    size_t textPictureCount() const;
    long textPicturePixels() const;
    long textPicturesMade() const; // since the start
    // The last frame as a PNG file. False with a log line on failure.
    bool SaveScreenshot(const std::string& path);
    // The last frame's pixels, RGBA bytes top row first (a video encoder reads them). Headless
    // renderers only; false otherwise.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vm
