// Real input into a window on an X display, as a person's keyboard gives it: the X server's test
// extension presses and releases the keys, so the program under test reads them from its
// window like any other. Also resizes the window as a window manager would.
//
//   x_input TITLE STEP...    steps: `sleep S`, `key NAME` (an X key name: space, Right, Up,
//                            Escape...), `click X Y` (the left mouse button at a point of the
//                            window, from its top left), `resize W H`
// Waits up to 60 s for a shown window of that title, gives it the focus, then runs the steps.
// Exit 0 done, 1 no window or a step failed, 2 bad arguments, 3 no display or no test extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x_input TITLE [sleep S | key NAME | resize W H]...\n");
        return 2;
    }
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
    Window w = 0;
    for (int i = 0; i < 600 && !w; ++i) {
        w = Find(d, DefaultRootWindow(d), argv[1]);
        if (!w) Sleep(0.1);
    }
    if (!w) {
        std::fprintf(stderr, "x_input: no window '%s' was shown\n", argv[1]);
        return 1;
    }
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
        } else {
            std::fprintf(stderr, "x_input: bad step '%s'\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
