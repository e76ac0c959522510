// The WebKitGTK web view, built as a module the program loads when the first page opens.
#include "platform/webkit/WebKitModule.h"

#include <algorithm>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <jsc/jsc.h>

namespace vm {
namespace {

// Set by velmora_webkit_create before it makes a view, so the rest of the module uses it without a
// null check.
const WebKitHost* g_host = nullptr;

// Caps the GTK events handled in one go; what is left waits in GTK's queue for the next call.
constexpr int kEventsPerPump = 64;

// The bridge the page itself gets before its own scripts run, in its top frame only. Frames
// inside the page (another site's, often) can reach WebKit's message handler too, so every
// message carries a token only the bridge knows: what comes without it is not the page's.
std::string Bridge(const std::string& token) {
    // The token stays in the closure's local `t`, and the velmora object offers nothing but post.
    // String(m) turns whatever is posted into text, so post(5) arrives as "5".
    return "(function () { var h = window.webkit.messageHandlers.velmora; var t = '" + token +
           "'; Object.defineProperty(window, 'velmora', { value: Object.freeze({ post: function (m) { "
           "h.postMessage(t + String(m)); } }) }); })();";
}

// Four random 32-bit numbers as eight hex digits each, then a colon: always 33 characters. The
// padding keeps the length fixed (42 becomes "0000002a"), and no character needs escaping inside
// the quoted string in Bridge.
std::string NewToken() {
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[16];
        g_snprintf(part, sizeof part, "%08x", g_random_int());
        token += part;
    }
    return token + ":";
}

// GTK is tried once per run. Failed is final, so later views are refused without a second attempt
// or a second warning.
enum class GtkState { NotStarted, Running, Failed };
GtkState g_gtk = GtkState::NotStarted;
WebKitWebContext* g_context = nullptr;
std::string g_contextFolder; // what g_context keeps its data in; empty: nothing (ephemeral)

bool StartGtk() {
    if (g_gtk == GtkState::NotStarted) {
        // The game's numbers are read and written in the C locale; GTK must not switch it.
        gtk_disable_setlocale();
        if (!gtk_init_check(nullptr, nullptr)) {
            g_gtk = GtkState::Failed;
            g_host->warn("Web view: no display to show pages on");
        } else {
            g_gtk = GtkState::Running;
        }
    }
    return g_gtk == GtkState::Running;
}

// The context for the storage asked for now: pages keep their data in the game's data folder,
// or nowhere. Never the user's own folders, whatever the data folder is.
WebKitWebContext* Context() {
    // A missing function and a null text both count as no folder. Asking twice for the same folder
    // gives the same context, while asking twice for none gives two separate ones.
    const char* asked = g_host->dataFolder ? g_host->dataFolder() : "";
    const std::string folder = asked ? asked : "";
    // Without a folder every page starts from nothing: not even an earlier page of this run
    // leaves it anything.
    if (g_context && !folder.empty() && folder == g_contextFolder) return g_context;
    if (g_context) g_object_unref(g_context); // views made with it hold their own reference
    WebKitWebsiteDataManager* data = nullptr;
    if (folder.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string cache = folder + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    }
    g_context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager by now, so ours is dropped.
    g_object_unref(data);
    g_contextFolder = folder;
    // The page runs in WebKit's own sandboxed processes; this must come before any starts.
    webkit_web_context_set_sandbox_enabled(g_context, TRUE);
    webkit_web_context_set_cache_model(g_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (!folder.empty()) {
        // WebKit keeps cookies in memory unless it is given a file, so the data folder alone would
        // not carry them to the next run.
        WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(g_context);
        const std::string file = folder + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    return g_context;
}

// An iteration with FALSE does not block, and the loop ends as soon as nothing is pending: the
// budget is a ceiling, not a number of rounds to wait for.
void PumpGtk(int budget) {
    for (int i = 0; i < budget && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// One page in its own top-level window. Until Init has succeeded the widget pointers are null, and
// LoadUrl, EvaluateJS and SetVisibility do nothing. GTK and WebKit signals reach the static
// handlers below with `this` as their data, and the handlers pass them on through the Callbacks.
class WebKitView : public WebView {
public:
    // Handlers are disconnected before anything is torn down, because a signal sent during or
    // after that would reach a dead `this`. After a failed Init the three pointers are null and
    // those steps are skipped.
    ~WebKitView() override {
        if (view_) g_signal_handlers_disconnect_by_data(view_, this);
        if (window_) {
            g_signal_handlers_disconnect_by_data(window_, this);
            gtk_widget_destroy(window_); // the view goes with it
        }
        if (manager_) {
            g_signal_handlers_disconnect_by_data(manager_, this);
            g_object_unref(manager_);
        }
        // This view gets no further Pump, so GTK has one last bounded turn here to carry out the
        // closing.
        if (g_gtk == GtkState::Running) PumpGtk(kEventsPerPump);
    }

    // Builds the parts in the order they depend on each other: message manager and bridge script,
    // the view made with them, then the window around the view. The window stays hidden until
    // SetVisibility(true). False comes only from StartGtk, before any object is created.
    bool Init(Callbacks callbacks, const std::string& userAgent) override {
        cb_ = std::move(callbacks);
        if (!StartGtk()) return false;
        manager_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler(manager_, "velmora");
        g_signal_connect(manager_, "script-message-received::velmora", G_CALLBACK(&WebKitView::OnScriptMessage), this);
        token_ = NewToken();
        const std::string source = Bridge(token_);
        WebKitUserScript* bridge = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager_, bridge);
        webkit_user_script_unref(bridge);
        // The context and the content manager can be set only while the view is constructed, so
        // they are passed as properties here and must be ready by now.
        view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "user-content-manager",
                                        manager_, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
        if (!userAgent.empty()) webkit_settings_set_user_agent(settings, userAgent.c_str());
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitView::OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitView::OnLoadFailed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebKitView::OnProcessGone), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitView::OnDecidePolicy), this);
        // A player's tap, seen before the page gets it (and before what the page posts in answer).
        gtk_widget_add_events(view_, GDK_BUTTON_PRESS_MASK | GDK_TOUCH_MASK);
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&WebKitView::OnButton), this);
        g_signal_connect(view_, "touch-event", G_CALLBACK(&WebKitView::OnTouch), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "Velmora");
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
        // The window takes over the view's floating reference, which is why the destructor
        // destroys the window and never releases the view itself.
        gtk_container_add(GTK_CONTAINER(window_), view_);
        g_signal_connect(window_, "delete-event", G_CALLBACK(&WebKitView::OnDelete), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(&WebKitView::OnKey), this);
        Place();
        return true;
    }

    void LoadUrl(const std::string& url) override {
        if (view_) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url.c_str());
    }

    // No callback is given, so the script's result, or an error in it, is not reported. The -1
    // says the text ends at its terminating zero.
    void EvaluateJS(const std::string& script) override {
        if (view_)
            webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
    }

    // Margins set before Init are kept: Place returns early without a window, and Init calls it
    // again once there is one.
    void SetMargins(int left, int top, int right, int bottom) override {
        margins_[0] = left, margins_[1] = top, margins_[2] = right, margins_[3] = bottom;
        Place();
    }

    void SetVisibility(bool visible) override {
        if (!window_) return;
        if (visible) {
            gtk_widget_show_all(window_);
            gtk_window_present(GTK_WINDOW(window_));
        } else {
            gtk_widget_hide(window_);
        }
    }

    // With a wait of 0 the bounded pump is all that happens. With 20 the loop below runs on for 20
    // * 1000 microseconds, and there events are handled without the per-pump cap.
    void Pump() override {
        PumpGtk(kEventsPerPump);
        const int waitMs = g_host->waitPerFrameMs();
        if (waitMs > 0) {
            // A simulated clock runs faster than the page can load: lend it some real time.
            gint64 until = g_get_monotonic_time() + waitMs * 1000;
            while (g_get_monotonic_time() < until) {
                if (gtk_events_pending()) gtk_main_iteration_do(FALSE);
                else g_usleep(1000);
            }
        }
    }

private:
    // Covers the game window less the margins. For an area at 0,0 of 1280x720 and margins 10, 20,
    // 30, 40 the page's window goes to 10,20 and measures 1240x660.
    void Place() {
        if (!window_) return;
        const WindowArea a = g_host->windowArea();
        // Large margins could leave zero or less, which GTK does not accept as a size: a width of
        // 100 with 60 on both sides gives -20 and becomes 64.
        const int w = std::max(64, a.width - margins_[0] - margins_[2]);
        const int h = std::max(64, a.height - margins_[1] - margins_[3]);
        gtk_window_move(GTK_WINDOW(window_), a.x + margins_[0], a.y + margins_[1]);
        gtk_window_resize(GTK_WINDOW(window_), w, h);
    }

    // Checks for this view's token at the front and cuts it off before the text goes on.
    // post('ready') arrives as 33 + 5 characters and is passed on as "ready".
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        char* text = jsc_value_to_string(value);
        std::string msg = text ? text : "";
        g_free(text);
        // A message shorter than the token compares unequal as well. The flag limits the log to
        // one line per view, however many such messages come.
        if (msg.compare(0, me->token_.size(), me->token_) != 0) {
            if (!me->warnedForeign_) g_host->warn("Web view: a message from a frame inside the page was ignored");
            me->warnedForeign_ = true;
            return;
        }
        msg.erase(0, me->token_.size());
        if (me->cb_.message) me->cb_.message(msg);
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        // A double click also sends GDK_2BUTTON_PRESS besides its two presses; the type check
        // keeps that from counting as a third tap.
        if (event->type == GDK_BUTTON_PRESS && me->cb_.tapped) me->cb_.tapped();
        return FALSE; // the page gets it as well
    }

    static gboolean OnTouch(GtkWidget*, GdkEvent* event, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        if (event->type == GDK_TOUCH_BEGIN && me->cb_.tapped) me->cb_.tapped();
        return FALSE;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        auto* me = static_cast<WebKitView*>(self);
        const char* uri = webkit_web_view_get_uri(view);
        // WebKit reports FINISHED after a failed load too. The flag swallows that one, so a
        // failure gives `error` without a `loaded` behind it, and it is cleared for the next load.
        if (me->failed_) {
            me->failed_ = false;
            return;
        }
        if (me->cb_.loaded) me->cb_.loaded(uri ? uri : "");
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        me->failed_ = true;
        if (me->cb_.error) me->cb_.error(error && error->message ? error->message : "load failed");
        return FALSE;
    }

    // Goes out through the same callback as a failed load, so the owner hears of both in one
    // place.
    static void OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        if (me->cb_.error) me->cb_.error("the page's process ended");
    }

    // The page itself stays on http, https and our own copied files; new windows are refused.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* req = webkit_navigation_action_get_request(action);
            const char* uri = webkit_uri_request_get_uri(req);
            std::string u = uri ? uri : "";
            if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0 && u.rfind("file://", 0) != 0 &&
                u.rfind("about:", 0) != 0) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        // FALSE leaves the decision to WebKit's default handling, response decisions included.
        return FALSE;
    }

    // TRUE also stops GTK's default answer, which is to destroy the window and would leave window_
    // and view_ pointing at dead widgets.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        if (me->cb_.closedByPlayer) me->cb_.closedByPlayer();
        return TRUE; // the owner destroys the window
    }

    // The window sees a key before the focused page does. Enter and Space count as a tap and still
    // travel on to the page; Escape is reported as closing and stops here.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
        auto* me = static_cast<WebKitView*>(self);
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_space) {
            if (me->cb_.tapped) me->cb_.tapped(); // a link chosen from the keyboard
            return FALSE;
        }
        if (event->keyval != GDK_KEY_Escape) return FALSE;
        if (me->cb_.closedByPlayer) me->cb_.closedByPlayer();
        return TRUE;
    }

    Callbacks cb_;
    WebKitUserContentManager* manager_ = nullptr;
    GtkWidget* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    int margins_[4] = {0, 0, 0, 0};
    bool failed_ = false;
    std::string token_;
    bool warnedForeign_ = false;
};

} // namespace

} // namespace vm

// The caller owns the returned view. C linkage and default visibility keep the plain name in the
// module's symbol table, where dlsym looks for it.
extern "C" __attribute__((visibility("default"))) vm::WebView* velmora_webkit_create(const vm::WebKitHost* host) {
    // A table of another version may be laid out differently, so it is refused before any of its
    // functions is called.
    if (!host || host->version != vm::kWebKitHostVersion) return nullptr;
    vm::g_host = host;
    return new vm::WebKitView();
}
