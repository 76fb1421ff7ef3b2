// Game events: the table, firing in every argument shape, and the delivery
// rules of process (duplicates skipped, events fired by listeners delivered
// in the same call).
#include "ui/Event_Manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Holds copies, so a test can still inspect a delivery after process has emptied the queue.
struct Seen {
    std::string name;
    std::vector<std::string> args;
    unsigned value;
};

// A listener object in the style of the UI handler: a member bound with mem_fn2_t.
class Recorder {
public:
    void on_event(const Game_Event* e, unsigned value)
    {
        // Recorded before the hook runs, so an event stands ahead of whatever its hook sets off.
        seen.push_back({e->definition->name, e->args, value});
        if (hook)
            hook(e);
    }
    std::vector<Seen> seen;
    std::function<void(const Game_Event*)> hook;
};

// Googletest builds a new fixture for each test, so the queue, the recordings, the hook and the
// bindings never carry over.
class Events : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.initialise()); }
    // Binds the one shared recorder again on each call. Several registrations for an event
    // therefore all land in the same seen list and are told apart by value.
    void listen(const char* name, unsigned value = 0)
    {
        bindings.emplace_back(&recorder, &Recorder::on_event);
        manager.add_listener(name, &bindings.back(), value);
    }
    Event_Manager manager;
    Recorder recorder;
    // The manager is given pointers to these elements. A deque keeps them valid when emplace_back
    // adds more, even in the middle of a delivery; a vector could move them.
    std::deque<kive::mem_fn2_t<Recorder, void, const Game_Event*, unsigned>> bindings;
};

} // namespace

TEST_F(Events, TableHasTheFortyEightEvents)
{
    EXPECT_EQ(manager.find(43), nullptr);
    EXPECT_EQ(manager.find(44), nullptr);
    EXPECT_EQ(manager.find(50), nullptr);
    EXPECT_EQ(manager.find(-1), nullptr);
    int found = 0;
    // Ids 0 to 49 make 50 slots; without the gaps at 43 and 44, 48 remain.
    for (int id = 0; id <= 49; ++id) {
        if (const Event_Def* def = manager.find(id)) {
            ++found;
            EXPECT_EQ(def->id, id);
            // Looking the name up must lead back to the same entry, so two ids sharing a name
            // would fail here.
            EXPECT_EQ(manager.find(def->name), def);
        }
    }
    EXPECT_EQ(found, 48);
    struct { int id; const char* name; } spots[] = {
        {0, "APPLICATION_INITED"}, {3, "SHOW_SYSTEM_INFO"}, {21, "PLAYER_ENTER_WORLD"},
        {23, "GAMEMAIN_CHANGE_SCENE_ACT_END"}, {24, "GAMEMAIN_HITMOLER_ERROR"},
        {26, "GAMEMAIN_SYSTEMMSG_BONUS"}, {42, "UNIT_BANK_MONEY"}, {45, "UNIT_STRIKE_POINT"},
        {49, "UNIT_THUNDER"},
    };
    for (const auto& s : spots) {
        ASSERT_NE(manager.find(s.name), nullptr) << s.name;
        EXPECT_EQ(manager.find(s.name)->id, s.id) << s.name;
    }
}

TEST_F(Events, FireStoresArgumentsAsText)
{
    listen("VARIABLE_CHANGED");
    struct Case { std::function<void()> fire; std::vector<std::string> args; };
    const int id = VARIABLE_CHANGED;
    Event_Manager& m = manager;
    // Each lambda picks one overload of fire, and the expected list shows the text it stores.
    // Floats get six decimals, so 1.5f becomes "1.500000", but 1e30f is expected as its 31 whole
    // digits with no decimals. A null string counts as one empty argument, not as none.
    const std::vector<Case> cases = {
        {[&] { m.fire(id); }, {}},
        {[&] { m.fire(id, std::vector<std::string>{"a", "", "c"}); }, {"a", "", "c"}},
        {[&] { m.fire(id, 7); }, {"7"}},
        {[&] { m.fire(id, -12); }, {"-12"}},
        {[&] { m.fire(id, 1.5f); }, {"1.500000"}},
        {[&] { m.fire(id, "text"); }, {"text"}},
        {[&] { m.fire(id, "t", 1); }, {"t", "1"}},
        {[&] { m.fire(id, "t", 1, 2); }, {"t", "1", "2"}},
        {[&] { m.fire(id, "t", 1, 2, 3); }, {"t", "1", "2", "3"}},
        {[&] { m.fire(id, "t", 0.25f); }, {"t", "0.250000"}},
        {[&] { m.fire(id, "t", 0.25f, -2.0f); }, {"t", "0.250000", "-2.000000"}},
        {[&] { m.fire(id, "t", "u"); }, {"t", "u"}},
        {[&] { m.fire(id, "t", "u", 9); }, {"t", "u", "9"}},
        {[&] { m.fire(id, 3, 1); }, {"3", "1"}},
        {[&] { m.fire(id, "t", "u", 4, 5); }, {"t", "u", "4", "5"}},
        {[&] { m.fire(id, static_cast<const char*>(nullptr)); }, {""}},
        {[&] { m.fire(id, 1e30f); }, {std::string("1000000015047466219876688855040")}},
    };
    // Calling process in each round empties the queue, so the same id can be fired again without
    // being compared with the previous case.
    for (const Case& c : cases) {
        recorder.seen.clear();
        c.fire();
        manager.process();
        ASSERT_EQ(recorder.seen.size(), 1u);
        EXPECT_EQ(recorder.seen[0].args, c.args);
    }
}

TEST_F(Events, SameEventTwiceInOneFrameIsDeliveredOnce)
{
    listen("SHOW_SYSTEM_INFO", 5);
    manager.fire(SHOW_SYSTEM_INFO, "disconnected", 0);
    manager.fire(SHOW_SYSTEM_INFO, "disconnected", 0);
    manager.process();
    ASSERT_EQ(recorder.seen.size(), 1u);
    // The value comes from the registration, not from the arguments of fire.
    EXPECT_EQ(recorder.seen[0].value, 5u);

    // All four differ in some argument or in their number: "first" alone is not a duplicate of
    // "first", 0. They arrive in the order fired.
    recorder.seen.clear();
    manager.fire(SHOW_SYSTEM_INFO, "first", 0);
    manager.fire(SHOW_SYSTEM_INFO, "second", 0);
    manager.fire(SHOW_SYSTEM_INFO, "first", 1);
    manager.fire(SHOW_SYSTEM_INFO, "first");
    manager.process();
    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_EQ(recorder.seen[0].args[0], "first");
    EXPECT_EQ(recorder.seen[1].args[0], "second");

    // The rule holds within one queue only: the next frame delivers it again.
    recorder.seen.clear();
    manager.fire(SHOW_SYSTEM_INFO, "first", 0);
    manager.process();
    EXPECT_EQ(recorder.seen.size(), 1u);
}

// Both events store the single argument "100" in the same queue, so the id has to be part of the
// comparison.
TEST_F(Events, SameArgumentsOfDifferentEventsAreNotDuplicates)
{
    listen("UNIT_THUNDER");
    listen("UNIT_RAGE");
    manager.fire(UNIT_THUNDER, 100);
    manager.fire(UNIT_RAGE, 100);
    manager.process();
    EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST_F(Events, UnknownIdsAndNamesDoNothing)
{
    manager.fire(43);
    manager.fire(44, 1);
    manager.fire(1000, "x");
    // Unknown ids are refused by fire itself, before process is ever called.
    EXPECT_EQ(manager.queued(), 0u);

    kive::mem_fn2_t<Recorder, void, const Game_Event*, unsigned> bind(&recorder, &Recorder::on_event);
    manager.add_listener("NO_SUCH_EVENT", &bind, 0);
    // A null listener is ignored even though the event name is valid.
    manager.add_listener("UNIT_GOLD", nullptr, 0);
    EXPECT_TRUE(manager.find("UNIT_GOLD")->listeners.empty());
}

TEST_F(Events, EventWithoutListenersIsDropped)
{
    manager.fire(NET_CLOSE);
    // Having no listener does not stop an event from being queued; process is what discards it.
    EXPECT_EQ(manager.queued(), 1u);
    manager.process();
    EXPECT_EQ(manager.queued(), 0u);
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(Events, ListenersRunInRegistrationOrderWithTheirValues)
{
    listen("PLAYER_ENTER_WORLD", 1);
    listen("PLAYER_ENTER_WORLD", 2);
    listen("PLAYER_ENTER_WORLD", 3);
    manager.fire(PLAYER_ENTER_WORLD);
    EXPECT_TRUE(recorder.seen.empty()) << "fire never calls a listener";
    manager.process();
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[0].value, 1u);
    EXPECT_EQ(recorder.seen[2].value, 3u);
}

TEST_F(Events, EventFiredByAListenerIsDeliveredInTheSameCall)
{
    listen("GAMEMAIN_HITMOLER_ERROR");
    listen("SHOW_SYSTEM_INFO");
    int chained = 0;
    // The id is tested first, so chained counts deliveries of GAMEMAIN_HITMOLER_ERROR alone. The
    // limit of 100 ends the chain should the repeated event ever be accepted.
    recorder.hook = [&](const Game_Event* e) {
        if (e->definition->id == GAMEMAIN_HITMOLER_ERROR && chained++ < 100) {
            // Many appends while the walk holds e: the queued event must stay valid.
            for (int i = 0; i < 50; ++i)
                manager.fire(SHOW_SYSTEM_INFO, "gold", i);
            manager.fire(SHOW_SYSTEM_INFO, "gold", 0);   // duplicate of an earlier one
            manager.fire(GAMEMAIN_HITMOLER_ERROR);       // duplicate of the running one
            EXPECT_EQ(e->definition->id, GAMEMAIN_HITMOLER_ERROR);
            manager.process();                           // nested walk: no effect
        }
    };
    manager.fire(GAMEMAIN_HITMOLER_ERROR);
    manager.process();
    // One delivery shows that the running event still counts as queued when its duplicate is
    // fired.
    EXPECT_EQ(chained, 1);
    // The first event plus "gold" 0 to 49 gives 51; the second "gold", 0 and the repeated first
    // event add nothing.
    ASSERT_EQ(recorder.seen.size(), 51u);
    EXPECT_EQ(recorder.seen[0].name, "GAMEMAIN_HITMOLER_ERROR");
    EXPECT_EQ(recorder.seen[50].args, (std::vector<std::string>{"gold", "49"}));
    EXPECT_EQ(manager.queued(), 0u);
}

TEST_F(Events, ListenerAddedDuringDeliveryIsSafe)
{
    listen("UNIT_NAME");
    recorder.hook = [&](const Game_Event*) {
        // Delivery n registers listener n + 1: the first call adds the second, the 19th adds the
        // 20th, and the 20th adds none. Without this limit the walk would never reach the end of
        // its list.
        if (bindings.size() < 20)
            listen("UNIT_NAME");
    };
    manager.fire(UNIT_NAME, "bob");
    manager.process();
    // Each listener registers the next one while the list grows under the
    // walk; every one of them hears this very event, exactly once.
    ASSERT_EQ(bindings.size(), 20u);
    ASSERT_EQ(recorder.seen.size(), 20u);
    for (const Seen& seen : recorder.seen)
        EXPECT_EQ(seen.args, (std::vector<std::string>{"bob"}));

    // The next event reaches all twenty, once each.
    recorder.seen.clear();
    // The hook is still set, but with 20 bindings it adds nothing, so the count stays at 20.
    manager.fire(UNIT_NAME, "eve");
    manager.process();
    EXPECT_EQ(recorder.seen.size(), 20u);
}
