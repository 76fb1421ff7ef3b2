// Event_Manager: the game's named events.
#include "ui/Event_Manager.h"

#include <cstdio>

namespace {

// Queues named events with their arguments turned into text and later hands them to the listeners
// registered for each event. The static table fills the definitions, and two maps find a
// definition by name for registration or by id for firing. The maps are filled by a separate call
// after construction; until then registering and firing do nothing. Processing walks the queue in
// order, skips repeats, and empties it at the end.
struct Event_Row {
    int id;
    const char* name;
};

// Row position is not the id: since 43 and 44 are skipped, UNIT_STRIKE_POINT with id 45 sits at
// index 43. The row count must equal event_count; a surplus row does not compile, while a missing
// one leaves a zeroed row with a null name.
constexpr Event_Row event_table[Event_Manager::event_count] = {
    {APPLICATION_INITED, "APPLICATION_INITED"},
    {NET_CLOSE, "NET_CLOSE"},
    {VARIABLE_CHANGED, "VARIABLE_CHANGED"},
    {SHOW_SYSTEM_INFO, "SHOW_SYSTEM_INFO"},
    {CLOSE_SYSTEM_INFO, "CLOSE_SYSTEM_INFO"},
    {SHOW_SYSTEM_INFO_NO_BUTTON, "SHOW_SYSTEM_INFO_NO_BUTTON"},
    {CLOSE_SYSTEM_INFO_NO_BUTTON, "CLOSE_SYSTEM_INFO_NO_BUTTON"},
    {OPEN_ACCOUNT_INPUT, "OPEN_ACCOUNT_INPUT"},
    {CLOSE_ACCOUNT_INPUT, "CLOSE_ACCOUNT_INPUT"},
    {OPEN_SELECT_CHARACTOR, "OPEN_SELECT_CHARACTOR"},
    {CLOSE_SELECT_CHARACTOR, "CLOSE_SELECT_CHARACTOR"},
    {OPEN_CREATE_CHARACTOR, "OPEN_CREATE_CHARACTOR"},
    {CLOSE_CREATE_CHARACTOR, "CLOSE_CREATE_CHARACTOR"},
    {REFRESH_ROLE_SELECT_CHARACTOR, "REFRESH_ROLE_SELECT_CHARACTOR"},
    {CLEAR_ACCOUNT, "CLEAR_ACCOUNT"},
    {CREATE_CLEAR_NAME, "CREATE_CLEAR_NAME"},
    {CREATE_ROLE_OK, "CREATE_ROLE_OK"},
    {OPEN_SIMPLE_CHARACTOR_NAME, "OPEN_SIMPLE_CHARACTOR_NAME"},
    {OPEN_SIMPLE_CHARACTOR_INTRODUCE, "OPEN_SIMPLE_CHARACTOR_INTRODUCE"},
    {CLOSE_SIMPLE_CHARACTOR_NAME, "CLOSE_SIMPLE_CHARACTOR_NAME"},
    {CLOSE_SIMPLE_CHARACTOR_INTRODUCE, "CLOSE_SIMPLE_CHARACTOR_INTRODUCE"},
    {PLAYER_ENTER_WORLD, "PLAYER_ENTER_WORLD"},
    {PLAYER_LEAVE_WORLD, "PLAYER_LEAVE_WORLD"},
    {GAMEMAIN_CHANGE_SCENE_ACT_END, "GAMEMAIN_CHANGE_SCENE_ACT_END"},
    {GAMEMAIN_HITMOLER_ERROR, "GAMEMAIN_HITMOLER_ERROR"},
    {GAMEMAIN_SYSTEMMSG_COMMOND, "GAMEMAIN_SYSTEMMSG_COMMOND"},
    {GAMEMAIN_SYSTEMMSG_BONUS, "GAMEMAIN_SYSTEMMSG_BONUS"},
    {GAMEMAIN_OPEN_GM_WIN, "GAMEMAIN_OPEN_GM_WIN"},
    {UNIT_NAME, "UNIT_NAME"},
    {UNIT_TITLE, "UNIT_TITLE"},
    {UNIT_DATA_ID, "UNIT_DATA_ID"},
    {UNIT_HP, "UNIT_HP"},
    {UNIT_MP, "UNIT_MP"},
    {UNIT_HP_PERCENT, "UNIT_HP_PERCENT"},
    {UNIT_MP_PERCENT, "UNIT_MP_PERCENT"},
    {UNIT_SEX, "UNIT_SEX"},
    {UNIT_LEVEL, "UNIT_LEVEL"},
    {UNIT_EXP, "UNIT_EXP"},
    {UNIT_HEAD_ID, "UNIT_HEAD_ID"},
    {UNIT_CHAR_MODEL, "UNIT_CHAR_MODEL"},
    {UNIT_GOLD, "UNIT_GOLD"},
    {UNIT_MONEY, "UNIT_MONEY"},
    {UNIT_BANK_MONEY, "UNIT_BANK_MONEY"},
    {UNIT_STRIKE_POINT, "UNIT_STRIKE_POINT"},
    {UNIT_RAGE, "UNIT_RAGE"},
    {UNIT_STRIKE_POINT_PERCENT, "UNIT_STRIKE_POINT_PERCENT"},
    {UNIT_RAGE_PERCENT, "UNIT_RAGE_PERCENT"},
    {UNIT_THUNDER, "UNIT_THUNDER"},
};

std::string int_text(int v)
{
    // The longest int text, "-2147483648", has 11 characters, so 32 bytes always hold it.
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", v);
    return buf;
}

// "%f" into 32 bytes; a value too large for that is cut, never overrun.
std::string float_text(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
    return buf;
}

// A null pointer becomes an empty text, so listeners cannot tell the two apart and the duplicate
// check treats them as equal.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

} // namespace

// Searches the static table directly, so it works before any manager exists.
const char* game_event_name(int id)
{
    for (const Event_Row& row : event_table)
        if (row.id == id)
            return row.name;
    return nullptr;
}

Event_Manager::Event_Manager()
{
    for (std::size_t i = 0; i < event_count; ++i) {
        defs_[i].id = event_table[i].id;
        defs_[i].name = event_table[i].name;
    }
}

Event_Manager::~Event_Manager() = default;

// Maps both keys to the entries of defs_, a fixed array whose addresses last as long as the
// manager. Listeners live in those entries, so a second call keeps them. Two rows sharing a name
// or id would collapse into one map entry, leaving 47 of 48 and returning false.
bool Event_Manager::initialise()
{
    by_name_.clear();
    by_id_.clear();
    for (Event_Def& def : defs_) {
        by_name_[def.name] = &def;
        by_id_[def.id] = &def;
    }
    return by_name_.size() == event_count && by_id_.size() == event_count;
}

// The raw pointer is kept with no way here to take it back, so the callable must outlive every
// later delivery. Registering it twice makes it run twice per event.
void Event_Manager::add_listener(const std::string& name, Event_Listener* callable, unsigned value)
{
    if (!callable)
        return;
    const auto it = by_name_.find(name);
    if (it == by_name_.end())
        return;
    it->second->listeners.emplace_back(callable, value);
}

const Event_Def* Event_Manager::find(const std::string& name) const
{
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const Event_Def* Event_Manager::find(int id) const
{
    const auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Stores a pointer to the definition, not its listeners, so one registered between firing and
// processing still receives the event.
void Event_Manager::push(int id, std::vector<std::string> args)
{
    const auto it = by_id_.find(id);
    if (it == by_id_.end())
        return;
    queue_.push_back(Game_Event{it->second, std::move(args)});
}

void Event_Manager::fire(int id) { push(id, {}); }
void Event_Manager::fire(int id, const std::vector<std::string>& args) { push(id, args); }
// Only the text is kept: firing 5 and firing "5" under one id queue equal events, and the second
// counts as a duplicate.
void Event_Manager::fire(int id, int a) { push(id, {int_text(a)}); }
// Pass a real float such as 2.5f; a plain 2.5 is a double, which converts equally well to int and
// float and makes the call ambiguous.
void Event_Manager::fire(int id, float a) { push(id, {float_text(a)}); }
void Event_Manager::fire(int id, const char* a) { push(id, {text(a)}); }
void Event_Manager::fire(int id, const char* a, int b) { push(id, {text(a), int_text(b)}); }
void Event_Manager::fire(int id, const char* a, int b, int c)
{
    push(id, {text(a), int_text(b), int_text(c)});
}
void Event_Manager::fire(int id, const char* a, int b, int c, int d)
{
    push(id, {text(a), int_text(b), int_text(c), int_text(d)});
}
void Event_Manager::fire(int id, const char* a, float b) { push(id, {text(a), float_text(b)}); }
void Event_Manager::fire(int id, const char* a, float b, float c)
{
    push(id, {text(a), float_text(b), float_text(c)});
}
void Event_Manager::fire(int id, const char* a, const char* b) { push(id, {text(a), text(b)}); }
void Event_Manager::fire(int id, const char* a, const char* b, int c)
{
    push(id, {text(a), text(b), int_text(c)});
}
void Event_Manager::fire(int id, int a, int b) { push(id, {int_text(a), int_text(b)}); }
void Event_Manager::fire(int id, const char* a, const char* b, int c, int d)
{
    push(id, {text(a), text(b), int_text(c), int_text(d)});
}

void Event_Manager::deliver(const Game_Event& event)
{
    Event_Def* def = event.definition;
    // By index: a listener may register another listener while it runs.
    for (std::size_t i = 0; i < def->listeners.size(); ++i) {
        // Copied rather than referenced, because a listener that registers another for the same
        // event may make the vector reallocate during the call. The newcomer is then reached by
        // this same loop.
        const std::pair<Event_Listener*, unsigned> entry = def->listeners[i];
        if (entry.first)
            (*entry.first)(&event, entry.second);
    }
}

void Event_Manager::process()
{
    // A listener that calls process again would empty the queue under the
    // outer walk; its events are delivered by the walk already running.
    if (processing_)
        return;
    // Also when a listener throws: the walk ends, the queue is dropped, and
    // the next frame starts clean.
    struct Walk_Guard {
        Event_Manager& m;
        ~Walk_Guard() { m.queue_.clear(); m.processing_ = false; }
    } guard{*this};
    processing_ = true;
    // The size is read again each turn, so events fired by listeners join this walk. If A fires B
    // and B fires A with the same arguments, the second A is skipped as a duplicate and the walk
    // ends.
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        const Game_Event& event = queue_[i];
        bool duplicate = false;
        // Compares with every earlier entry, delivered ones included, which is why entries stay
        // queued until the walk ends. One event queued with 10, 12 and 10 is delivered for the
        // first two only.
        for (std::size_t j = 0; j < i && !duplicate; ++j)
            duplicate = queue_[j].definition == event.definition && queue_[j].args == event.args;
        if (!duplicate)
            deliver(event);
    }
}
