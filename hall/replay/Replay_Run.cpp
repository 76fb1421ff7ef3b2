// Replay_Run: the re-run of a replay and its comparison with the live game.
#include "replay/Replay_Run.h"

#include <vector>

namespace hall {

namespace {

// The re-run's table talks to nobody; only its digest counts.
class Silent_Output : public Table_Output
{
public:
    // The re-run's messages are dropped here; the recorder sees the same ones through
    // table_output, which is where they are digested.
    void table_send(int, WORD, WORD, const void*, WORD) override {}
};

// Sums up what the re-run table sends, so check_replay can hold its count and digest against each
// recorded checkpoint. Inputs are ignored because check_replay makes them itself.
class Digest_Recorder : public Table_Recorder
{
public:
    void table_input(const Table_Input&) override {}
    void table_output(int chair, WORD main, WORD sub, const void* data, WORD size) override
    {
        digest.add(chair, main, sub, data, size);
    }
    Message_Digest digest;
};

// Keeps the states the table reports at its new acts.
class State_Recorder : public Table_Recorder {
public:
    void table_input(const Table_Input&) override {}
    void table_output(int, WORD, WORD, const void*, WORD) override {}
    // Copies the state, since the table only lends a reference. restore_act_states empties the
    // list after each event, so what it holds there belongs to the input just applied.
    void table_state(const std::string& state) override { states.push_back(state); }
    std::vector<std::string> states;
};

} // namespace

// Turns one recorded input back into the table call it stands for; a, b and text mean something
// different for each kind. There is no default case: a kind without a case here does nothing, and
// the re-run would drift from the live game, so a new kind needs its case here.
void apply_input(Game_Table& table, const Table_Input& in)
{
    switch (in.kind) {
    case Table_Input::seat:
        table.seat(in.chair, in.text, in.now);
        break;
    case Table_Input::leave:
        table.leave(in.chair);
        break;
    case Table_Input::message:
        // The payload is passed by pointer and length rather than as a C string, so zero bytes
        // inside it survive.
        table.on_message(in.chair, in.main, in.sub, in.text.data(), static_cast<WORD>(in.text.size()), in.now);
        break;
    case Table_Input::tick:
        table.tick(in.now);
        break;
    case Table_Input::raise_mole:
        table.raise_mole(in.chair, in.a, in.b, in.now);
        break;
    case Table_Input::drop_mole:
        table.drop_mole(in.chair, in.a);
        break;
    case Table_Input::change_act:
        table.change_act(in.a, in.now);
        break;
    case Table_Input::set_rage:
        table.set_rage(in.chair, in.a);
        break;
    case Table_Input::set_gold:
        table.set_gold(in.chair, static_cast<std::uint32_t>(in.a));
        break;
    case Table_Input::auto_play:
        table.send_auto_play(in.chair);
        break;
    case Table_Input::system_text:
        table.send_system_message(in.chair, in.text);
        break;
    case Table_Input::set_moles:
        table.set_moles(in.a != 0);
        break;
    case Table_Input::set_act_period:
        table.set_act_period(static_cast<std::uint32_t>(in.a));
        break;
    case Table_Input::set_auto_play_ms:
        table.set_auto_play_ms(static_cast<std::uint32_t>(in.a));
        break;
    case Table_Input::seat_with_gold:
        table.seat(in.chair, in.text, in.now, static_cast<std::uint32_t>(in.a));
        break;
    case Table_Input::hold:
        table.hold(in.chair);
        break;
    case Table_Input::resume:
        table.resume(in.chair, in.now);
        break;
    case Table_Input::restore_gold:
        table.restore_gold(in.chair, static_cast<std::uint32_t>(in.a));
        break;
    }
}

// Plays all the events in file order on a fresh table. Inputs change the table, while act states
// and checkpoints only compare. A mismatch does not stop the run: it is counted, and the time of
// the first one is kept.
Replay_Check check_replay(const Replay& replay)
{
    Replay_Check result;
    Silent_Output output;
    Game_Table table(Table_Rules(), output);
    if (!table.load_state(replay.state)) {
        result.error = "the recorded table state is damaged";
        return result;
    }
    Digest_Recorder digest;
    // Set only after the state is loaded, so the digest starts at nothing, just as the recorded
    // counts start at the beginning of the record.
    table.set_recorder(&digest);
    for (const Replay_Event& e : replay.events) {
        if (e.kind == Replay_Event::input) {
            apply_input(table, e.in);
            ++result.inputs;
            continue;
        }
        if (e.kind == Replay_Event::act_state) {
            ++result.acts;
            // The whole saved state must match byte for byte. This can catch a difference that has
            // not yet shown up in any message.
            if (table.save_state() != e.state) {
                if (result.mismatches == 0)
                    result.first_mismatch_now = e.check.now;
                ++result.mismatches;
            }
            continue;
        }
        ++result.checkpoints;
        // Both values run from the start of the record, not from the last checkpoint, so one
        // differing message tends to fail later checkpoints too. That makes the first mismatch the
        // one to look at.
        if (digest.digest.count() != e.check.messages || digest.digest.value() != e.check.digest) {
            if (result.mismatches == 0)
                result.first_mismatch_now = e.check.now;
            ++result.mismatches;
        }
    }
    result.messages = digest.digest.count();
    // Unsigned subtraction, so it counts on end_now not lying before start_now. A start of 5000
    // and an end of 65000 give 60000 ms.
    result.table_ms = replay.end_now - replay.start_now;
    result.ok = true;
    return result;
}

// Builds a second event list and swaps it in only at the end, so a start state that fails to load
// leaves the replay untouched. It expects a replay without act states: existing ones are carried
// over, and the re-run would add its own beside them.
bool restore_act_states(Replay& replay, std::string& error)
{
    Silent_Output output;
    Game_Table table(Table_Rules(), output);
    if (!table.load_state(replay.state)) {
        error = "the recorded table state is damaged";
        return false;
    }
    State_Recorder states;
    table.set_recorder(&states);
    std::vector<Replay_Event> events;
    // Only a guess at the final size, to spare reallocations: 640 events reserve room for 650.
    // More act states than that just make the vector grow.
    events.reserve(replay.events.size() + replay.events.size() / 64);
    for (Replay_Event& e : replay.events) {
        const bool input = e.kind == Replay_Event::input;
        if (input)
            apply_input(table, e.in);
        // The input has to be applied before this move, which empties the event. Pushing it before
        // its states puts each act state right behind the input that caused it.
        events.push_back(std::move(e));
        for (std::string& state : states.states) {
            Replay_Event s;
            s.kind = Replay_Event::act_state;
            s.state = std::move(state);
            events.push_back(std::move(s));
        }
        // Without this the states already moved out would be added again, as hollow events, after
        // the next event.
        states.states.clear();
    }
    replay.events = std::move(events);
    return true;
}

// Counts act states until the n-th. With the events input, act state, input, act state, n = 2
// stops at index 3 and gives next_event 4. next_event may equal the number of events when nothing
// follows. On false, state and next_event are left as they were; a negative n also ends there.
bool replay_act(const Replay& replay, int n, std::string& state, std::size_t& next_event)
{
    if (n == 0) {
        state = replay.state;
        next_event = 0;
        return true;
    }
    int seen = 0;
    for (std::size_t i = 0; i < replay.events.size(); ++i)
        if (replay.events[i].kind == Replay_Event::act_state && ++seen == n) {
            state = replay.events[i].state;
            next_event = i + 1;
            return true;
        }
    return false;
}

} // namespace hall
