// Real input into a window on an X display, as a person's keyboard gives it: the X server's test
// extension presses and releases the keys, so the program under test reads them from its
// window like any other. Also resizes the window as a window manager would.
//
//   x_input TITLE STEP...
//     steps: `sleep S`, `key NAME` (an X key name: space, Right, Up, Escape...), `click X Y` (the
//     left mouse button at a point of the window, from its top left), `resize W H`,
//     `await FILE TEXT` (TEXT in FILE, after where the last `await` of that file found its own)
// Waits up to 120 s for a shown window of that title, gives it the focus, then runs the steps.
// An `await` gives up after 60 s, or at once when the window is gone: a busy machine is slow,
// but a lost key is never answered, and the program under test must not be left waiting on it.
// Exit 0 done, 1 no window or a step failed, 2 bad arguments, 3 no display or no test extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace {
Window Find(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = Find(d, children[i], title);
    if (children) XFree(children);
    return found;
}

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// A window that is gone answers with an error; that is a finding here, not a reason to exit.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

bool Exists(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) != 0;
}

std::string Read(const char* path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: x_input TITLE [sleep S | key NAME | click X Y | resize W H | await FILE TEXT]...\n");
        return 2;
    }
    const char* title = argv[1];
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x_input: no display\n");
        return 3;
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "x_input: the display has no XTEST extension\n");
        return 3;
    }
    XSetErrorHandler(IgnoreError);
    using Clock = std::chrono::steady_clock;
    Window w = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(120); !w && Clock::now() < until;) {
        w = Find(d, DefaultRootWindow(d), title);
        if (!w) Sleep(0.1);
    }
    if (!w) {
        std::fprintf(stderr, "x_input: no window '%s' was shown in 120 s\n", title);
        return 1;
    }
    std::map<std::string, size_t> seen; // where in each file the next `await` looks from
    auto focus = [&] {
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    };
    focus();
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "sleep" && i + 1 < argc) {
            Sleep(std::atof(argv[++i]));
        } else if (step == "key" && i + 1 < argc) {
            const KeySym sym = XStringToKeysym(argv[++i]);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            if (!code) {
                std::fprintf(stderr, "x_input: no key '%s'\n", argv[i]);
                return 2;
            }
            focus();
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XSync(d, False);
            Sleep(0.05); // held for a few frames, as a finger on a key is
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            XSync(d, False);
            // Up for a moment before any next press: a release and a press of the same key a
            // millisecond apart by the server's clock read as its auto-repeat, the press lost.
            Sleep(0.05);
            std::printf("x_input: key %s\n", argv[i]);
        } else if (step == "click" && i + 2 < argc) {
            int rx = 0, ry = 0;
            Window child = 0;
            XTranslateCoordinates(d, w, DefaultRootWindow(d), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), &rx, &ry,
                                  &child);
            XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
            XSync(d, False);
            Sleep(0.1); // the pointer arrives first, as a hand moves the mouse there
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            std::printf("x_input: click %s %s\n", argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (step == "resize" && i + 2 < argc) {
            XResizeWindow(d, w, static_cast<unsigned>(std::atoi(argv[i + 1])), static_cast<unsigned>(std::atoi(argv[i + 2])));
            XSync(d, False);
            i += 2;
            std::printf("x_input: resized\n");
        } else if (step == "await" && i + 2 < argc) {
            const char* log = argv[++i];
            const std::string text = argv[++i];
            size_t& from = seen[log];
            size_t found = std::string::npos;
            bool gone = false;
            for (const auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
                found = Read(log).find(text, from);
                if (found != std::string::npos) break;
                if (!Exists(d, w)) {
                    // One more look: the line may have come as it closed.
                    found = Read(log).find(text, from);
                    gone = found == std::string::npos;
                    break;
                }
                Sleep(0.05);
            }
            if (found == std::string::npos) {
                std::fprintf(stderr, "x_input: no '%s' in %s %s\n", text.c_str(), log,
                             gone ? "before the window closed" : "within 60 s");
                return 1;
            }
            from = found + text.size();
        } else {
            std::fprintf(stderr, "x_input: bad step '%s'\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
