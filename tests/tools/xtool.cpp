// A small X client the desktop end-to-end tests drive:
//   xtool root PICTURE     sets PICTURE (any format gdk-pixbuf reads) as the root window's picture
//   xtool wallpaper PICTURE  the same, and names its pixmap in _XROOTPMAP_ID and ESETROOT_PMAP_ID
//                          as wallpaper setters do
//   xtool window WxH NAME  makes a mapped window of that size, prints its id, lives until killed
//                          or until the window is destroyed
//   xtool grab             holds the keyboard and pointer grabbed until killed (1 at once when
//                          another client holds them)
//   xtool wm SECONDS       waits that long at most for a window manager (WM_S0 owned, and
//                          _NET_SUPPORTING_WM_CHECK naming a window that names itself); prints
//                          its name, 1 when none came
//   xtool message WINDOW TYPE [D0..D4]  sends the window manager a client message about WINDOW
//                          (decimal or 0x hex), as pagers do; a datum is a number or an atom name
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

int SetRoot(Display* x, const char* path, bool named) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    if (!pixbuf) {
        std::fprintf(stderr, "xtool: %s: %s\n", path, error ? error->message : "unreadable");
        return 1;
    }
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    Visual* visual = DefaultVisual(x, screen);
    const int depth = DefaultDepth(x, screen);
    XImage* image = XCreateImage(x, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    image->data = static_cast<char*>(std::calloc(image->bytes_per_line, height));
    auto place = [](unsigned long mask, unsigned value) {
        int shift = 0, bits = 0;
        while (mask && !(mask & 1)) { mask >>= 1; ++shift; }
        while (mask & 1) { mask >>= 1; ++bits; }
        return static_cast<unsigned long>(value >> (8 - bits)) << shift;
    };
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const guchar* p = pixels + py * stride + px * channels;
            XPutPixel(image, px, py, place(visual->red_mask, p[0]) | place(visual->green_mask, p[1]) |
                                         place(visual->blue_mask, p[2]));
        }
    const Pixmap pixmap = XCreatePixmap(x, root, width, height, depth);
    GC gc = XCreateGC(x, pixmap, 0, nullptr);
    XPutImage(x, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XSetWindowBackgroundPixmap(x, root, pixmap);
    XClearWindow(x, root);
    if (named) {
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            const Atom atom = XInternAtom(x, name, False);
            XChangeProperty(x, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
        }
    }
    // The picture stays when this client leaves.
    XSetCloseDownMode(x, RetainPermanent);
    XSync(x, False);
    return 0;
}

int MakeWindow(Display* x, const char* size, const char* name) {
    int width = 0, height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
    const int screen = DefaultScreen(x);
    const Window window = XCreateSimpleWindow(x, RootWindow(x, screen), 50, 40, width, height, 0, 0,
                                              0x336699);
    XStoreName(x, window, name);
    XClassHint hint{const_cast<char*>("xtool"), const_cast<char*>("Xtool")};
    XSetClassHint(x, window, &hint);
    XSelectInput(x, window, StructureNotifyMask);
    XMapWindow(x, window);
    XSync(x, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window) return 0;
    }
}

int Grab(Display* x) {
    const Window root = DefaultRootWindow(x);
    const bool keyboard = XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(x, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    std::printf("%s\n", keyboard && pointer ? "grabbed" : "not grabbed");
    std::fflush(stdout);
    if (!keyboard || !pointer) return 1;
    for (;;) pause();
}

// The window a property of `window` names, 0 when it is not set.
Window WindowProperty(Display* x, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(x, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return named;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

int WaitForManager(Display* x, const char* seconds) {
    const int tenths = std::atoi(seconds) * 10;
    const Window root = DefaultRootWindow(x);
    const Atom selection = XInternAtom(x, "WM_S0", False);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    XSetErrorHandler(IgnoreErrors);  // the named window may be gone at any moment
    for (int i = 0; i <= tenths; ++i) {
        const Window named = WindowProperty(x, root, check);
        if (XGetSelectionOwner(x, selection) != None && named != 0 && WindowProperty(x, named, check) == named) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(x, named, XInternAtom(x, "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType, &type,
                               &format, &count, &after, &data);
            std::printf("%s\n", data && format == 8 ? reinterpret_cast<char*>(data) : "(no name)");
            if (data) XFree(data);
            return 0;
        }
        usleep(100000);
    }
    return 1;
}

int SendMessage(Display* x, int argc, char** argv) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(argv[2], nullptr, 0);
    event.xclient.message_type = XInternAtom(x, argv[3], False);
    event.xclient.format = 32;
    for (int i = 4; i < argc && i < 9; ++i) {
        char* end = nullptr;
        const long value = std::strtol(argv[i], &end, 0);
        event.xclient.data.l[i - 4] = *end == '\0' ? value : static_cast<long>(XInternAtom(x, argv[i], False));
    }
    const Window root = DefaultRootWindow(x);
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "xtool: no display\n");
        return 1;
    }
    if (std::strcmp(argv[1], "root") == 0 && argc == 3) return SetRoot(x, argv[2], false);
    if (std::strcmp(argv[1], "wallpaper") == 0 && argc == 3) return SetRoot(x, argv[2], true);
    if (std::strcmp(argv[1], "window") == 0 && argc == 4) return MakeWindow(x, argv[2], argv[3]);
    if (std::strcmp(argv[1], "grab") == 0) return Grab(x);
    if (std::strcmp(argv[1], "wm") == 0 && argc == 3) return WaitForManager(x, argv[2]);
    if (std::strcmp(argv[1], "message") == 0 && argc >= 4 && argc <= 9) return SendMessage(x, argc, argv);
    return 2;
}
