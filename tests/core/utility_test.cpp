// Singletons, the error family and the two-argument callables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveCheck.h"
#include "KiveError.h"
#include "KiveFunction.h"
#include "KiveSingleton.h"

using namespace kive;

namespace {

// Filled by the handler below as "condition|source". It is file-level because a plain function
// pointer carries no state.
std::vector<std::string> g_reports;

void record_report(const char* condition, const char* source)
{
    g_reports.push_back(std::string(condition) + "|" + source);
}

// Swaps in the recording handler for one scope. The destructor puts the old one back even when an
// ASSERT leaves the test early, so later tests do not inherit it.
class Report_Capture {
public:
    Report_Capture() : previous_(set_check_report_handler(&record_report)) { g_reports.clear(); }
    ~Report_Capture() { set_check_report_handler(previous_); }

private:
    Check_Report_Handler previous_;
};

class Plain : public Singleton<Plain> {
public:
    int value = 7;
};

// Singleton is not the first base: the stored pointer must be adjusted.
struct Padding {
    virtual ~Padding() = default;
    // Gives the base some size, so the Singleton part of Second_Base starts at a different address
    // from the whole object.
    char bytes[24] = {};
};

class Second_Base : public Padding, public Singleton<Second_Base> {
public:
    int value = 9;
};

} // namespace

// The pointer follows the object: set when it is constructed, null again once it is destroyed.
TEST(Singleton, NullOutsideTheInstanceLifetime)
{
    EXPECT_EQ(Plain::singleton(), nullptr);
    {
        Plain p;
        EXPECT_EQ(Plain::singleton(), &p);
        EXPECT_EQ(Plain::singleton()->value, 7);
    }
    EXPECT_EQ(Plain::singleton(), nullptr);
}

// An unadjusted pointer would name the start of the wrong base, so both the address and a value
// read through it are checked.
TEST(Singleton, PointerAdjustedWhenNotTheFirstBase)
{
    Second_Base s;
    EXPECT_EQ(Second_Base::singleton(), &s);
    EXPECT_EQ(Second_Base::singleton()->value, 9);
}

// The condition text tells the two reports apart: "!singleton_" fails when a second object is
// built, "singleton_" when one is destroyed with the pointer already null.
TEST(Singleton, SecondInstanceReportsAndTakesOver)
{
    Report_Capture capture;
    // Made with new so that the test can look at the pointer between the two deletions.
    auto* first = new Plain;
    auto* second = new Plain;
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "!singleton_|KiveSingleton");
    EXPECT_EQ(Plain::singleton(), second);
    delete second;
    EXPECT_EQ(Plain::singleton(), nullptr);
    delete first; // the pointer is already null: reported, still null
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[1], "singleton_|KiveSingleton");
    EXPECT_EQ(Plain::singleton(), nullptr);
}

TEST(Errors, ThrowCarriesMessageLineAndFile)
{
    int line = 0;
    try {
        // The error carries the line of the KIVE_THROW, so that statement must stay directly below
        // this one.
        line = __LINE__ + 1;
        KIVE_THROW(scene_error, std::string("no scene in stack"));
    } catch (const base_error& e) {
        EXPECT_STREQ(e.what(), "no scene in stack");
        EXPECT_EQ(e.line(), line);
        EXPECT_STREQ(e.file(), __FILE__);
        // Caught by reference to the base, the object must still be the full scene_error.
        EXPECT_NE(dynamic_cast<const scene_error*>(&e), nullptr);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(Errors, EveryKindIsABaseError)
{
    // A generic lambda, because each thrower has a type of its own. Only base_error is caught, so
    // a kind outside the family would escape and fail the test.
    auto caught = [](auto thrower) {
        try {
            thrower();
        } catch (const base_error& e) {
            return std::string(e.what());
        }
        return std::string("not caught");
    };
    EXPECT_EQ(caught([] { KIVE_THROW(render_error, "r"); }), "r");
    EXPECT_EQ(caught([] { KIVE_THROW(resource_error, "res"); }), "res");
    EXPECT_EQ(caught([] { KIVE_THROW(sound_error, "s"); }), "s");
    EXPECT_EQ(caught([] { KIVE_THROW(font_error, "f"); }), "f");
    EXPECT_EQ(caught([] { KIVE_THROW(ui_error, "u"); }), "u");
    EXPECT_EQ(caught([] { KIVE_THROW(xml_error, "x"); }), "x");
    // Also a standard exception.
    try {
        KIVE_THROW(render_error, "std");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "std");
    }
}

namespace {

// Keeps a running total, so that repeated calls show whether they reach the same object.
struct Counter {
    int total = 0;
    bool add(int* amount, unsigned times)
    {
        total += *amount * static_cast<int>(times);
        return total > 10;
    }
};

} // namespace

TEST(Function, MemberBindingCallsThroughTheInterface)
{
    Counter counter;
    function_base2<bool, int*, unsigned>* fn =
        new mem_fn2_t<Counter, bool, int*, unsigned>(&counter, &Counter::add);
    int three = 3;
    // 3 * 2 = 6 is not above 10; the second call brings the total to 12, which is. The total seen
    // in counter proves that the binding holds the object itself, not a copy.
    EXPECT_FALSE((*fn)(&three, 2u));
    EXPECT_TRUE((*fn)(&three, 2u));
    EXPECT_EQ(counter.total, 12);
    delete fn;

    // The helper works out the template arguments from the member pointer. Its result is deleted
    // by the caller, like the one made by hand.
    auto* deduced = mem_fn2(&counter, &Counter::add);
    EXPECT_EQ(deduced->object(), &counter);
    delete deduced;
}
