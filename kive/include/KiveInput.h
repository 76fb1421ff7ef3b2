// KiveInput: the input events the window turns its messages into, the key
// and button codes they carry, and the interface of input listeners.
#pragma once

#include "KiveTypes.h"

namespace kive {

enum Input_Event_Type : int {
    EVENT_NONE = 0,
    EVENT_KEY_DOWN = 1,
    EVENT_KEY_UP = 2,
    EVENT_SYS_KEY_DOWN = 3, // with Alt held
    EVENT_SYS_KEY_UP = 4,
    EVENT_CHAR = 5,
    EVENT_LEFT_DOWN = 6,
    EVENT_RIGHT_DOWN = 7,
    EVENT_MIDDLE_DOWN = 8,
    EVENT_LEFT_DOUBLE = 9,
    EVENT_RIGHT_DOUBLE = 10,
    EVENT_LEFT_UP = 11,
    EVENT_RIGHT_UP = 12,
    EVENT_MIDDLE_UP = 13,
    EVENT_MOUSE_MOVE = 14,
    EVENT_MOUSE_WHEEL = 15,
};

/// One input message of the window (key, character, mouse button, move or wheel) as the input and
/// widget managers receive it.
// One window input message (28 bytes, passed by value).
struct Input_Event {
    int type = EVENT_NONE;
    int key = 0;         // virtual-key code of key events
    int character = 0;   // character code of character events (one byte)
    int wheel_delta = 0; // wheel notches, signed
    float x = 0.0f;      // mouse position in window client pixels, y down
    float y = 0.0f;
    unsigned window = 0; // native window handle
};
static_assert(sizeof(Input_Event) == 28, "an input event is 28 bytes");

enum Mouse_ButtonID : int {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
    MOUSE_MIDDLE = 2,
};

// The button's bit in the held-buttons masks of the input and widget
// managers (1 left, 2 right, 4 middle; 0 for anything else).
inline unsigned mouse_button_bit(Mouse_ButtonID button)
{
    switch (button) {
    case MOUSE_LEFT: return 1u;
    case MOUSE_RIGHT: return 2u;
    case MOUSE_MIDDLE: return 4u;
    default: return 0u;
    }
}

// Virtual-key codes (0..254): the values of the Windows virtual keys, which
// the game's key handling is written against.
enum Key_Code : int {
    KEY_BACK = 0x08,
    KEY_TAB = 0x09,
    KEY_CLEAR = 0x0C,
    KEY_RETURN = 0x0D,
    KEY_SHIFT = 0x10,
    KEY_CONTROL = 0x11,
    KEY_MENU = 0x12, // Alt
    KEY_PAUSE = 0x13,
    KEY_CAPITAL = 0x14,
    KEY_ESCAPE = 0x1B,
    KEY_SPACE = 0x20,
    KEY_PRIOR = 0x21, // Page Up
    KEY_NEXT = 0x22,  // Page Down
    KEY_END = 0x23,
    KEY_HOME = 0x24,
    KEY_LEFT = 0x25,
    KEY_UP = 0x26,
    KEY_RIGHT = 0x27,
    KEY_DOWN = 0x28,
    KEY_SNAPSHOT = 0x2C,
    KEY_INSERT = 0x2D,
    KEY_DELETE = 0x2E,
    KEY_0 = 0x30, // KEY_0 + n for the digits
    KEY_A = 0x41, // KEY_A + n for the letters
    KEY_LWIN = 0x5B,
    KEY_RWIN = 0x5C,
    KEY_APPS = 0x5D,
    KEY_NUMPAD0 = 0x60, // KEY_NUMPAD0 + n
    KEY_MULTIPLY = 0x6A,
    KEY_ADD = 0x6B,
    KEY_SUBTRACT = 0x6D,
    KEY_DECIMAL = 0x6E,
    KEY_DIVIDE = 0x6F,
    KEY_F1 = 0x70, // KEY_F1 + n up to F24
    KEY_NUMLOCK = 0x90,
    KEY_SCROLL = 0x91,
    KEY_OEM_1 = 0xBA,      // ;:
    KEY_OEM_PLUS = 0xBB,   // =+
    KEY_OEM_COMMA = 0xBC,  // ,<
    KEY_OEM_MINUS = 0xBD,  // -_
    KEY_OEM_PERIOD = 0xBE, // .>
    KEY_OEM_2 = 0xBF,      // /?
    KEY_OEM_3 = 0xC0,      // `~
    KEY_OEM_4 = 0xDB,      // [{
    KEY_OEM_5 = 0xDC,      // backslash |
    KEY_OEM_6 = 0xDD,      // ]}
    KEY_OEM_7 = 0xDE,      // '"
};

/// What a program implements to receive keyboard and mouse input in scene coordinates.
// Receives input in scene coordinates (y up).
class Input_Listener {
public:
    virtual void key_char(int character) = 0;
    virtual void key_down(Key_Code key) = 0;
    virtual void key_up(Key_Code key) = 0;
    virtual void mouse_move(const Point& pt) = 0;
    virtual void mouse_down(const Point& pt, Mouse_ButtonID button, int clicks) = 0;
    virtual void mouse_up(const Point& pt, Mouse_ButtonID button, int clicks) = 0;
    virtual void mouse_wheel(const Point& pt, int delta) = 0;
    // Reserved for a device the engine does not deliver; never called.
    virtual void user_input(unsigned value) = 0;

protected:
    ~Input_Listener() = default;
};

} // namespace kive
