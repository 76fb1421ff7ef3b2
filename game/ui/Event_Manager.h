// Event_Manager: the game's named events. Parts of the game fire events by id
// with their arguments as text; the queue is delivered once a frame to the
// callables registered for each event (the UI handler's members). The manager
// never owns the callables.
#pragma once

#include "KiveSingleton.h"
#include "KiveFunction.h"

#include <array>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Event ids; the names are the events' names. 43 and 44 do not exist.
enum Game_Event_Id : int {
    APPLICATION_INITED = 0,
    NET_CLOSE = 1,
    VARIABLE_CHANGED = 2,
    SHOW_SYSTEM_INFO = 3,
    CLOSE_SYSTEM_INFO = 4,
    SHOW_SYSTEM_INFO_NO_BUTTON = 5,
    CLOSE_SYSTEM_INFO_NO_BUTTON = 6,
    OPEN_ACCOUNT_INPUT = 7,
    CLOSE_ACCOUNT_INPUT = 8,
    OPEN_SELECT_CHARACTOR = 9,
    CLOSE_SELECT_CHARACTOR = 10,
    OPEN_CREATE_CHARACTOR = 11,
    CLOSE_CREATE_CHARACTOR = 12,
    REFRESH_ROLE_SELECT_CHARACTOR = 13,
    CLEAR_ACCOUNT = 14,
    CREATE_CLEAR_NAME = 15,
    CREATE_ROLE_OK = 16,
    OPEN_SIMPLE_CHARACTOR_NAME = 17,
    OPEN_SIMPLE_CHARACTOR_INTRODUCE = 18,
    CLOSE_SIMPLE_CHARACTOR_NAME = 19,
    CLOSE_SIMPLE_CHARACTOR_INTRODUCE = 20,
    PLAYER_ENTER_WORLD = 21,
    PLAYER_LEAVE_WORLD = 22,
    GAMEMAIN_CHANGE_SCENE_ACT_END = 23,
    GAMEMAIN_HITMOLER_ERROR = 24,
    GAMEMAIN_SYSTEMMSG_COMMOND = 25,
    GAMEMAIN_SYSTEMMSG_BONUS = 26,
    GAMEMAIN_OPEN_GM_WIN = 27,
    UNIT_NAME = 28,
    UNIT_TITLE = 29,
    UNIT_DATA_ID = 30,
    UNIT_HP = 31,
    UNIT_MP = 32,
    UNIT_HP_PERCENT = 33,
    UNIT_MP_PERCENT = 34,
    UNIT_SEX = 35,
    UNIT_LEVEL = 36,
    UNIT_EXP = 37,
    UNIT_HEAD_ID = 38,
    UNIT_CHAR_MODEL = 39,
    UNIT_GOLD = 40,
    UNIT_MONEY = 41,
    UNIT_BANK_MONEY = 42,
    UNIT_STRIKE_POINT = 45,
    UNIT_RAGE = 46,
    UNIT_STRIKE_POINT_PERCENT = 47,
    UNIT_RAGE_PERCENT = 48,
    UNIT_THUNDER = 49,
};

struct Game_Event;

// Listener callables get the event and the value given at registration.
using Event_Listener = kive::function_base2<void, const Game_Event*, unsigned>;

struct Event_Def {
    int id = -1;
    const char* name = "";
    std::vector<std::pair<Event_Listener*, unsigned>> listeners;
};

struct Game_Event {
    Event_Def* definition = nullptr;
    std::vector<std::string> args;
};

class Event_Manager : public kive::Singleton<Event_Manager> {
public:
    static constexpr std::size_t event_count = 48;

    Event_Manager();
    ~Event_Manager();

    // Fills the name and id maps from the event table.
    bool initialise();

    // Appends (callable, value) to the named event; nothing for a null
    // callable or an unknown name.
    void add_listener(const std::string& name, Event_Listener* callable, unsigned value);

    // Queue one event by id; unknown ids queue nothing. Ints are stored as
    // "%d" text, floats as "%f" text, texts are copied.
    void fire(int id);
    void fire(int id, const std::vector<std::string>& args);
    void fire(int id, int a);
    void fire(int id, float a);
    void fire(int id, const char* a);
    void fire(int id, const char* a, int b);
    void fire(int id, const char* a, int b, int c);
    void fire(int id, const char* a, int b, int c, int d);
    void fire(int id, const char* a, float b);
    void fire(int id, const char* a, float b, float c);
    void fire(int id, const char* a, const char* b);
    void fire(int id, const char* a, const char* b, int c);
    void fire(int id, int a, int b);
    void fire(int id, const char* a, const char* b, int c, int d);

    // Delivers the queue in firing order and empties it. An event equal to an
    // earlier one in the same queue (same event, same arguments) is skipped.
    // Events fired by listeners meanwhile are delivered in the same call.
    void process();

    const Event_Def* find(const std::string& name) const;
    const Event_Def* find(int id) const;
    std::size_t queued() const { return queue_.size(); }

private:
    void push(int id, std::vector<std::string> args);
    void deliver(const Game_Event& event);

    // A deque keeps the address of every queued event while listeners append.
    std::deque<Game_Event> queue_;
    std::map<std::string, Event_Def*> by_name_;
    std::map<int, Event_Def*> by_id_;
    std::array<Event_Def, event_count> defs_;
    bool processing_ = false;
};

// The name of an event id, or null for an id that does not exist.
const char* game_event_name(int id);
