// KiveWindowEvent: the window's message handling. Window_Event_Utilities
// pumps the platform's messages, turns input messages into Input_Events for
// the input manager, the widget manager and the window-event listeners, and
// tells those listeners when the window moves, resizes, changes focus or is
// asked to close.
#pragma once

#include <vector>

#include "KiveInput.h"
#include "KiveListenerList.h"
#include "KiveTypes.h"

namespace kive {

class Render_Window;

/// What a program implements to hear about the window: moved, focus changed, resized, close button
/// pressed, and every input event.
class Window_Event_Listener {
public:
    // The first three are called with a null window.
    virtual void window_moved(Render_Window* window) = 0;
    virtual void window_focus_change(Render_Window* window) = 0;
    virtual void window_resized(Render_Window* window) = 0;
    // The close button: the window stays open, the listener decides.
    virtual void window_closed(Render_Window* window) = 0;
    // Every input event as queued, in window pixels.
    virtual void window_event(Input_Event event) = 0;

protected:
    ~Window_Event_Listener() = default;
};

/// Pumps the platform's messages and hands the window's events to the input manager, the widget
/// manager and the window-event listeners.
class Window_Event_Utilities {
public:
    static void add_event_listener(Window_Event_Listener* listener);
    // Removes the first entry equal to it.
    static void remove_event_listener(Window_Event_Listener* listener);
    static void add_render_window(Render_Window* window);
    static void remove_render_window(Render_Window* window);
    static Render_Window* render_window() { return render_window_; }

    // Dispatches every pending message; true when there was at least one.
    static bool message_pump();

    // Mouse capture keeps the mouse messages coming while a button is held
    // outside the window. The input manager takes it on a button press; the
    // widget manager gives it back when the last button is released.
    static void capture_mouse();
    static void release_mouse_capture();

    // Cursor position relative to the window's top-left corner when a
    // caption drag started, in screen pixels.
    static Point drag_caption_delta_;

    // Handles one native event (an SDL_Event) as the window procedure does.
    static void dispatch(const void* native_event);

private:
    static void deliver_input(const Input_Event& event);

    static Listener_List<Window_Event_Listener> event_listeners_;
    static Render_Window* render_window_;
};

} // namespace kive
