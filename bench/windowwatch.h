#pragma once

// Watches an X server for a program's main window, without any help from the program: the
// moment the server maps a top-level window whose title starts with a given text, and the
// moment something is first drawn into it (DAMAGE extension). Also acts as a person at
// the keyboard would: focuses a window and clicks into it (XTEST extension).
//
// Xlib stays out of this header: its macros clash with Qt's names.

#include <cstdint>
#include <map>
#include <string>

struct _XDisplay;
union _XEvent;

class WindowWatch
{
public:
    WindowWatch() = default;
    ~WindowWatch();
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;

    using Window = unsigned long; // an X window id
    bool open(const std::string &display, std::string *error);

    struct Shown
    {
        Window window = 0;
        std::int64_t mappedNs = 0; // monotonic time the map reached us
        std::int64_t drawnNs = 0;  // first drawing into it; 0 if none before the deadline
    };
    // Forgets earlier windows, so the next wait sees only new ones.
    void reset();
    // Waits until a window titled titlePrefix... is mapped and drawn, or deadlineNs passes.
    bool waitShown(const std::string &titlePrefix, std::int64_t deadlineNs, Shown *shown);
    // Handles X events until deadlineNs (keeps the connection serviced while waiting).
    void idleUntil(std::int64_t deadlineNs);

    // Gives window the input focus, as a window manager does on a click, and clicks the
    // first mouse button at (x, y) of the window.
    void focusAndClick(Window window, int x, int y);
    bool hasFocus(Window window) const;

private:
    bool nextEvent(std::int64_t deadlineNs, _XEvent *event);
    void handle(const _XEvent &event);
    std::string titleOf(Window window) const;

    _XDisplay *m_display = nullptr;
    int m_damageEvent = 0;
    std::map<Window, unsigned long> m_damages;
    std::map<Window, std::int64_t> m_mapped;
    std::map<Window, std::int64_t> m_drawn;
};
