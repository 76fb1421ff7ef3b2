// KiveWindowEvent: the window's message handling.
#include "KiveWindowEvent.h"

#include <SDL.h>

#include <algorithm>

#include "KiveInputManager.h"
#include "KiveRenderWindow.h"
#include "KiveWidgetManager.h"
#include "Platform/KiveMessageWindow.h"
#include "RenderModules/KiveKeyMap.h"
#include "RenderModules/KiveRenderSystemGl.h"
#include "RenderModules/KiveRenderWindowSdl.h"

namespace kive {

Point Window_Event_Utilities::drag_caption_delta_;
Listener_List<Window_Event_Listener> Window_Event_Utilities::event_listeners_;
Render_Window* Window_Event_Utilities::render_window_ = nullptr;

namespace {

// The caption rectangle is kept in geometry units; the press is in window
// pixels.
bool in_caption(Render_Window* window, float x, float y)
{
    const Size size = window->size();
    float gw = size.width;
    float gh = size.height;
    if (auto* sdl_window = dynamic_cast<Render_Window_Sdl*>(window)) {
        if (Render_System_Gl* system = sdl_window->render_system()) {
            gw = static_cast<float>(system->get_geometry_width());
            gh = static_cast<float>(system->get_geometry_height());
        }
    }
    if (gw <= 0.0f || gh <= 0.0f)
        return false;
    const float sx = size.width / gw;
    const float sy = size.height / gh;
    const Rect& c = window->caption_rect();
    const Rect scaled(c.left * sx, c.top * sy, c.right * sx, c.bottom * sy);
    return scaled.pt_in_rect(Point(x, y));
}

Uint32 event_window_id(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return ev.key.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEWHEEL: return ev.wheel.windowID;
    case SDL_WINDOWEVENT: return ev.window.windowID;
    default: return 0;
    }
}

} // namespace

void Window_Event_Utilities::add_event_listener(Window_Event_Listener* listener)
{
    event_listeners_.add(listener);
}

void Window_Event_Utilities::remove_event_listener(Window_Event_Listener* listener)
{
    event_listeners_.remove(listener);
}

void Window_Event_Utilities::add_render_window(Render_Window* window) { render_window_ = window; }

void Window_Event_Utilities::remove_render_window(Render_Window* window)
{
    if (render_window_ == window)
        render_window_ = nullptr;
}

void Window_Event_Utilities::capture_mouse()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(SDL_TRUE);
}

void Window_Event_Utilities::release_mouse_capture()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(SDL_FALSE);
}

// Input goes to the input manager, then the widget manager, then every
// window-event listener, always in this order.
void Window_Event_Utilities::deliver_input(const Input_Event& event)
{
    if (Input_Manager* input = Input_Manager::singleton())
        input->push_input(event);
    if (Widget_Manager* widgets = Widget_Manager::singleton())
        widgets->push_input(event);
    event_listeners_.for_each([&](Window_Event_Listener* l) { l->window_event(event); });
}

void Window_Event_Utilities::dispatch(const void* native_event)
{
    const SDL_Event& ev = *static_cast<const SDL_Event*>(native_event);
    Render_Window* window = render_window_;
    if (!window)
        return;
    const Uint32 id = event_window_id(ev);
    if (id != 0 && id != window->window_handle())
        return;

    Input_Event event;
    event.window = window->window_handle();
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = ev.type == SDL_KEYDOWN;
        const SDL_Keycode sym = ev.key.keysym.sym;
        const Uint16 mods = ev.key.keysym.mod;
        const int key = kive_utility::virtual_key_from_sdl(sym);
        // Alt, keys pressed with Alt held and F10 are system keys.
        const bool system = (mods & KMOD_ALT) || key == KEY_MENU || sym == SDLK_F10;
        if (key != 0) {
            event.type = down ? (system ? EVENT_SYS_KEY_DOWN : EVENT_KEY_DOWN)
                              : (system ? EVENT_SYS_KEY_UP : EVENT_KEY_UP);
            event.key = key;
            deliver_input(event);
        }
        // The characters a key types besides text (Backspace, Enter, ...);
        // with Alt the system character is swallowed.
        if (down && !(mods & KMOD_ALT)) {
            const int character = kive_utility::control_character(sym, mods);
            if (character != 0) {
                Input_Event ch;
                ch.window = event.window;
                ch.type = EVENT_CHAR;
                ch.character = character;
                deliver_input(ch);
            }
        }
        break;
    }
    case SDL_TEXTINPUT: {
        if (SDL_GetModState() & KMOD_LALT)
            break;
        // One character event per byte, as a byte-oriented window receives
        // multi-byte text.
        for (const char* p = ev.text.text; *p; ++p) {
            Input_Event ch;
            ch.window = event.window;
            ch.type = EVENT_CHAR;
            ch.character = static_cast<unsigned char>(*p);
            deliver_input(ch);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        event.type = EVENT_MOUSE_MOVE;
        event.x = static_cast<float>(ev.motion.x);
        event.y = static_cast<float>(ev.motion.y);
        deliver_input(event);
        break;
    case SDL_MOUSEBUTTONDOWN: {
        event.x = static_cast<float>(ev.button.x);
        event.y = static_cast<float>(ev.button.y);
        // The second click of a pair is the double click; a third starts anew.
        const bool double_click = ev.button.clicks >= 2 && ev.button.clicks % 2 == 0;
        if (ev.button.button == SDL_BUTTON_LEFT) {
            event.type = double_click ? EVENT_LEFT_DOUBLE : EVENT_LEFT_DOWN;
            if (!double_click && in_caption(window, event.x, event.y)) {
                drag_caption_delta_ = Point(event.x, event.y);
                window->set_draging_caption(true);
            }
        } else if (ev.button.button == SDL_BUTTON_RIGHT) {
            event.type = double_click ? EVENT_RIGHT_DOUBLE : EVENT_RIGHT_DOWN;
        } else if (ev.button.button == SDL_BUTTON_MIDDLE) {
            // There is no middle double click: the second press of a pair
            // gives nothing (its release still arrives).
            if (double_click)
                break;
            event.type = EVENT_MIDDLE_DOWN;
        } else {
            break;
        }
        deliver_input(event);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        event.x = static_cast<float>(ev.button.x);
        event.y = static_cast<float>(ev.button.y);
        if (ev.button.button == SDL_BUTTON_LEFT) {
            window->set_draging_caption(false);
            event.type = EVENT_LEFT_UP;
        } else if (ev.button.button == SDL_BUTTON_RIGHT) {
            event.type = EVENT_RIGHT_UP;
        } else if (ev.button.button == SDL_BUTTON_MIDDLE) {
            event.type = EVENT_MIDDLE_UP;
        } else {
            break;
        }
        deliver_input(event);
        break;
    case SDL_MOUSEWHEEL: {
        float amount = ev.wheel.preciseY;
        if (amount == 0.0f)
            amount = static_cast<float>(ev.wheel.y);
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            amount = -amount;
        event.type = EVENT_MOUSE_WHEEL;
        // Whole notches, truncated toward zero.
        event.wheel_delta = static_cast<int>(amount);
        event.x = static_cast<float>(ev.wheel.mouseX);
        event.y = static_cast<float>(ev.wheel.mouseY);
        deliver_input(event);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            event_listeners_.for_each([](Window_Event_Listener* l) { l->window_moved(nullptr); });
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (auto* sdl_window = dynamic_cast<Render_Window_Sdl*>(window))
                sdl_window->size_changed(static_cast<unsigned>(ev.window.data1),
                                         static_cast<unsigned>(ev.window.data2));
            window->window_moved_or_resized();
            event_listeners_.for_each([](Window_Event_Listener* l) { l->window_resized(nullptr); });
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // A size change all the same, but the client size is not a new
            // one: only the listeners hear of it.
            event_listeners_.for_each([](Window_Event_Listener* l) { l->window_resized(nullptr); });
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            window->set_active(true);
            event_listeners_.for_each([](Window_Event_Listener* l) { l->window_focus_change(nullptr); });
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (window->deactivated_on_focus_change())
                window->set_active(false);
            event_listeners_.for_each([](Window_Event_Listener* l) { l->window_focus_change(nullptr); });
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // The pointer left the window: a move to a point outside it, so
            // the widget under the pointer is left too (a button drops its
            // "over" picture) instead of keeping the last one.
            event.type = EVENT_MOUSE_MOVE;
            event.x = -1.0f;
            event.y = -1.0f;
            deliver_input(event);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Only the listeners decide; the window stays.
            event_listeners_.for_each([&](Window_Event_Listener* l) { l->window_closed(window); });
            break;
        default:
            break;
        }
        break;
    case SDL_DISPLAYEVENT:
        window->window_moved_or_resized();
        event_listeners_.for_each([](Window_Event_Listener* l) { l->window_resized(nullptr); });
        break;
    default:
        break;
    }
}

bool Window_Event_Utilities::message_pump()
{
    bool any = false;
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            any = true;
            dispatch(&ev);
        }
    }
    // The hall's packets arrive on the platform message windows.
    if (platform::pump_message_windows())
        any = true;
    return any;
}

} // namespace kive
