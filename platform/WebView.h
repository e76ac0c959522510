#pragma once
// A web page shown over the game, with a script bridge: the page posts text messages with
// `window.velmora.post(text)`. Callbacks come from Pump, on the main thread; a page's messages
// sent while it loads arrive before its loaded callback. The desktop backend is WebKitGTK in a
// borderless window over the game (platform/WebKitWebView); tests use their own.
#include <functional>
#include <memory>
#include <string>

namespace vm {

class WebView {
public:
    struct Callbacks {
        std::function<void(const std::string&)> message;
        std::function<void(const std::string&)> error;
        std::function<void(const std::string&)> loaded;
        // The player closed the page's window or pressed Escape.
        std::function<void()> closedByPlayer;
        // The player tapped or clicked inside the page (or pressed Enter or Space in it); comes
        // before whatever the page posts in answer.
        std::function<void()> tapped;
    };
    virtual ~WebView() = default;
    // False when no page can be shown here (no display): the caller ends what it was doing.
    virtual bool Init(Callbacks callbacks, const std::string& userAgent) = 0;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void EvaluateJS(const std::string& script) = 0;
    virtual void SetMargins(int left, int top, int right, int bottom) = 0;
    virtual void SetVisibility(bool visible) = 0;
    // Moves the page on a bounded amount; called every frame while the view exists.
    virtual void Pump() {}
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;
// A new web view from the installed factory; none when none is installed (no web view here).
std::unique_ptr<WebView> CreateWebView();
void SetWebViewFactory(WebViewFactory factory);

// Where pages keep what they store (cookies, local storage, caches). `folder` is in the game's
// data folder; with `keep` false (the player did not consent to personalised ads), or no
// folder, a page keeps nothing: each view starts empty and leaves nothing behind. Read when a
// view is initialised.
struct WebViewStorage {
    std::string folder;
    bool keep = false;
};
WebViewStorage GetWebViewStorage();
void SetWebViewStorage(const WebViewStorage& storage);

// Where the game window is, so a page can cover it (screen pixels). The app keeps it current.
struct WindowArea {
    int x = 0, y = 0, width = 1280, height = 720;
};
WindowArea GameWindowArea();
void SetGameWindowArea(const WindowArea& area);

} // namespace vm
