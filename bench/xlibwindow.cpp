// bench_xlibwindow: the floor of start-up on an X server. A bare Xlib window with a title
// starting "Zarnel Setting Tool", filled on every expose, until the process is ended.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_xlibwindow: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Zarnel Setting Tool baseline (Xlib)");
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    const GC gc = DefaultGC(display, screen);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0)
            XFillRectangle(display, window, gc, 20, 20, 100, 40);
    }
}
