/*
 * Watches an X display to time when a program's window appears and is first drawn, and can fake a
 * click into a window. open connects, ignores X errors and subscribes to creation and mapping of
 * the root window's children. reset is called before each spawn and clears pending events and all
 * recorded state. waitShown and idleUntil pull events through nextEvent into handle, which fills
 * three shared maps: a damage object per created window, the first map time and the first drawing
 * time. waitShown returns once a mapped window with the wanted title also has a drawing time.
 */
#include "windowwatch.h"

#include "monotonic.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <cerrno>
#include <poll.h>

namespace {
// Windows may vanish between an event and our request about them; that is no error here.
int ignoreErrors(Display *, XErrorEvent *)
{
    // Returning 0 lets Xlib go on, so a request about a window that has already been destroyed
    // does not end the process.
    return 0;
}
} // namespace

WindowWatch::~WindowWatch()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool WindowWatch::open(const std::string &display, std::string *error)
{
    m_display = XOpenDisplay(display.c_str());
    if (!m_display) {
        *error = "cannot open display " + display;
        return false;
    }
    // XSetErrorHandler sets the handler for the whole process, not only this connection.
    XSetErrorHandler(ignoreErrors);
    int damageError = 0;
    if (!XDamageQueryExtension(m_display, &m_damageEvent, &damageError)) {
        *error = "the X server has no DAMAGE extension";
        return false;
    }
    // SubstructureNotifyMask on the root delivers CreateNotify and MapNotify for every top-level
    // window, which handle turns into damage objects and map times.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
    return true;
}

void WindowWatch::reset()
{
    XSync(m_display, False);
    // Drains events left from the previous program, so its windows and drawings are not counted
    // for the next one.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
    for (const auto &[window, damage] : m_damages)
        XDamageDestroy(m_display, damage);
    m_damages.clear();
    m_mapped.clear();
    m_drawn.clear();
    XSync(m_display, False);
}

bool WindowWatch::nextEvent(std::int64_t deadlineNs, XEvent *event)
{
    while (!XPending(m_display)) {
        const std::int64_t left = deadlineNs - MonotonicNs();
        if (left <= 0)
            return false;
        pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
        // Rounds the time left up to whole milliseconds: 1,500,000 ns left waits 2 ms, not 1, so
        // poll does not return before the deadline and spin. An EINTR just loops again.
        const int ready = ::poll(&pfd, 1, int((left + 999999) / 1000000));
        if (ready < 0 && errno != EINTR)
            return false;
    }
    XNextEvent(m_display, event);
    return true;
}

std::string WindowWatch::titleOf(Window window) const
{
    XTextProperty property{};
    std::string title;
    if (XGetWMName(m_display, window, &property) && property.value) {
        title.assign(reinterpret_cast<const char *>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

void WindowWatch::handle(const XEvent &event)
{
    const std::int64_t now = MonotonicNs();
    if (event.type == CreateNotify) {
        // Watch for drawing from the start: the program may draw as soon as it is mapped.
        const Window window = event.xcreatewindow.window;
        // Damage is created at creation, before the map, so a drawing made right after mapping is
        // not missed.
        m_damages[window] = XDamageCreate(m_display, window, XDamageReportNonEmpty);
        XFlush(m_display);
    } else if (event.type == MapNotify) {
        // emplace keeps the first time: a window mapped again keeps its first map time, and the
        // same holds for drawing times below.
        m_mapped.emplace(event.xmap.window, now);
    } else if (event.type == m_damageEvent + XDamageNotify) {
        const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
        m_drawn.emplace(damage.drawable, now);
    }
}

bool WindowWatch::waitShown(const std::string &titlePrefix, std::int64_t deadlineNs, Shown *shown)
{
    *shown = Shown();
    for (;;) {
        if (!shown->window) {
            for (const auto &[window, mappedNs] : m_mapped) {
                // Titles are asked of the server on every pass, so a title set after the map is
                // still found on a later pass.
                if (titleOf(window).compare(0, titlePrefix.size(), titlePrefix) == 0) {
                    shown->window = window;
                    shown->mappedNs = mappedNs;
                    break;
                }
            }
        }
        if (shown->window) {
            const auto drawn = m_drawn.find(shown->window);
            if (drawn != m_drawn.end()) {
                shown->drawnNs = drawn->second;
                return true;
            }
        }
        XEvent event;
        if (!nextEvent(deadlineNs, &event))
            return false;
        handle(event);
    }
}

void WindowWatch::focusAndClick(Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY,
                          &child);
    // Focuses the window, moves the pointer to the point in root coordinates and presses and
    // releases button 1. XFlush sends the requests without waiting for replies.
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
}

bool WindowWatch::hasFocus(Window window) const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == window;
}

void WindowWatch::idleUntil(std::int64_t deadlineNs)
{
    XEvent event;
    while (nextEvent(deadlineNs, &event))
        handle(event);
}
