// Root: the configuration file, frame pacing on an injected clock, the three
// phases and the listener list.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "KiveFrameListener.h"
#include "KiveCheck.h"
#include "KiveRoot.h"
#include "KiveSceneManager.h"
#include "KiveTimer.h"
#include "test_files.h"

using namespace kive;
using core_test::read_file;
using core_test::write_file;

namespace {

void expect_defaults_except_caption(const Config_Option& c)
{
    const Config_Option d;
    EXPECT_EQ(c.fps, d.fps);
    EXPECT_EQ(c.width, d.width);
    EXPECT_EQ(c.height, d.height);
    EXPECT_EQ(c.geometry_width, d.geometry_width);
    EXPECT_EQ(c.geometry_height, d.geometry_height);
    EXPECT_EQ(c.fullscreen, d.fullscreen);
    EXPECT_EQ(c.deactivated, d.deactivated);
    EXPECT_EQ(c.hide_mouse, d.hide_mouse);
    EXPECT_EQ(c.texture_filter, d.texture_filter);
    EXPECT_FLOAT_EQ(c.sound_value, d.sound_value);
    EXPECT_EQ(c.sound_enable, d.sound_enable);
    EXPECT_FLOAT_EQ(c.music_value, d.music_value);
    EXPECT_EQ(c.music_enable, d.music_enable);
}

void expect_rect(const Rect& r, float l, float t, float rt, float b)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

} // namespace

TEST(Root_Config, DefaultsBeforeReading)
{
    Root root(core_test::scratch_file("unread.cfg"));
    EXPECT_EQ(Root::singleton(), &root);
    const Config_Option* c = root.config_options();
    expect_defaults_except_caption(*c);
    expect_rect(c->caption_rect, 0, 0, 0, 0);
    EXPECT_TRUE(root.get_cache_input());
    EXPECT_FALSE(root.get_encrypt_resource());
    EXPECT_EQ(root.frame_interval(), 0u);
}

TEST(Root_Config, MissingFileGivesDefaults)
{
    const std::string path = core_test::scratch_file("missing.cfg");
    std::remove(path.c_str());
    Root root(path);
    root.restore_config();
    expect_defaults_except_caption(*root.config_options());
    expect_rect(root.config_options()->caption_rect, 0, 0, 1024, 30);
}

TEST(Root_Config, ReadsEveryKey)
{
    Root root(write_file("full.cfg",
                         "[Root]\nFps=60\n\n"
                         "[Render]\nWidth=800\nHeight=600\nGeometryWidth=1280\nGeometryHeight=960\n"
                         "FullScreen=2\nDeactivated=1\nHidemouse=1\nTextureFilter=1\n"
                         "Caption=10,0,500,40\n\n"
                         "[Sound]\nEnable=1\nValue=0.5\n\n"
                         "[Music]\nEnable=1\nValue=0.25\n"));
    root.restore_config();
    const Config_Option& c = *root.config_options();
    EXPECT_EQ(c.fps, 60);
    EXPECT_EQ(c.width, 800);
    EXPECT_EQ(c.height, 600);
    EXPECT_EQ(c.geometry_width, 1280);
    EXPECT_EQ(c.geometry_height, 960);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_TRUE(c.deactivated);
    EXPECT_TRUE(c.hide_mouse);
    EXPECT_TRUE(c.texture_filter);
    expect_rect(c.caption_rect, 10, 0, 500, 40);
    EXPECT_TRUE(c.sound_enable);
    EXPECT_FLOAT_EQ(c.sound_value, 0.5f);
    EXPECT_TRUE(c.music_enable);
    EXPECT_FLOAT_EQ(c.music_value, 0.25f);
}

TEST(Root_Config, ValuesThatDoNotParseKeepDefaults)
{
    struct Case {
        const char* line; // under [Render] unless it names its own section
        int Config_Option::*field;
        int expected;
    } ints[] = {
        {"[Root]\nFps=abc", &Config_Option::fps, 40},
        {"[Root]\nFps=25fps", &Config_Option::fps, 40},
        {"[Root]\nFps=", &Config_Option::fps, 40},
        {"[Root]\nFps=0", &Config_Option::fps, 0},
        {"[Root]\nFps=-3", &Config_Option::fps, -3},
        {"[Render]\nWidth=-5", &Config_Option::width, 1024},
        {"[Render]\nWidth=0", &Config_Option::width, 1024},
        {"[Render]\nHeight=99999999999", &Config_Option::height, 768},
        {"[Render]\nGeometryWidth=1e3", &Config_Option::geometry_width, 1024},
        {"[Render]\nGeometryHeight= 600 # comment", &Config_Option::geometry_height, 600},
        {"[Render]\nTextureBudget=64", &Config_Option::texture_budget_mib, 64},
        {"[Render]\nTextureBudget=8", &Config_Option::texture_budget_mib, 512},
        {"[Render]\nTextureBudget=100000", &Config_Option::texture_budget_mib, 512},
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(c.line);
        Root root(write_file("ints.cfg", std::string(c.line) + "\n"));
        root.restore_config();
        EXPECT_EQ(root.config_options()->*c.field, c.expected);
    }

    struct Float_Case {
        const char* text;
        float expected;
    } floats[] = {
        {"Value=nan", 1.0f}, {"Value=inf", 1.0f}, {"Value=loud", 1.0f},
        {"Value=7", 1.0f},   {"Value=-1", 0.0f},  {"Value=0.75", 0.75f},
    };
    for (const Float_Case& c : floats) {
        SCOPED_TRACE(c.text);
        Root root(write_file("floats.cfg", std::string("[Sound]\n") + c.text + "\n"));
        root.restore_config();
        EXPECT_FLOAT_EQ(root.config_options()->sound_value, c.expected);
    }

    struct Flag_Case {
        const char* text;
        bool expected;
    } flags[] = {{"FullScreen=yes", false}, {"FullScreen=true", false}, {"FullScreen=1", true},
                 {"FullScreen=-1", true},   {"FullScreen=0", false}};
    for (const Flag_Case& c : flags) {
        SCOPED_TRACE(c.text);
        Root root(write_file("flags.cfg", std::string("[Render]\n") + c.text + "\n"));
        root.restore_config();
        EXPECT_EQ(root.config_options()->fullscreen, c.expected);
    }
}

TEST(Root_Config, CaptionFieldsThatFailKeepTheirValues)
{
    struct Case {
        const char* text;
        Rect expected;
    } cases[] = {
        {"10,0,500,40", Rect(10, 0, 500, 40)},
        {"1.5, 2.5, 3.5, 4.5", Rect(1.5f, 2.5f, 3.5f, 4.5f)},
        {"10,abc,3,4", Rect(10, 0, 0, 0)},
        {"7", Rect(7, 0, 0, 0)},
        {"junk", Rect(0, 0, 0, 0)},
        {"1,2,nan,4", Rect(1, 2, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Root root(write_file("caption.cfg", std::string("[Render]\nCaption=") + c.text + "\n"));
        root.restore_config();
        const Rect& r = root.config_options()->caption_rect;
        expect_rect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(Root_Config, DamagedFileGivesDefaults)
{
    Root root(std::string(TEST_FIXTURES_DIR) + "/core/fixtures/damaged_kive.cfg");
    root.restore_config();
    const Config_Option& c = *root.config_options();
    EXPECT_EQ(c.fps, 40);
    EXPECT_EQ(c.width, 1024);
    EXPECT_EQ(c.geometry_width, 1024);
    EXPECT_FALSE(c.fullscreen);
    expect_rect(c.caption_rect, 0, 0, 1024, 30);
    EXPECT_FLOAT_EQ(c.sound_value, 1.0f);
    EXPECT_FALSE(c.sound_enable);
    EXPECT_FLOAT_EQ(c.music_value, 1.0f);
    EXPECT_TRUE(c.music_enable);
}

TEST(Root_Config, SaveKeepsOtherLinesAndAddsSoundKeys)
{
    const std::string path = write_file("save.cfg", "[Root]\nFps=30\n");
    Root root(path);
    root.restore_config();
    Config_Option options = *root.config_options();
    options.sound_value = 0.5f;
    options.music_enable = true;
    root.set_config_options(&options);
    ASSERT_TRUE(root.save_config());
    EXPECT_EQ(read_file(path),
              "[Root]\nFps=30\n"
              "\n[Sound]\nValue=0.5\nEnable=0\n"
              "\n[Music]\nValue=1\nEnable=1\n");
    // Saving again rewrites the same keys in place.
    ASSERT_TRUE(root.save_config());
    EXPECT_EQ(read_file(path),
              "[Root]\nFps=30\n\n[Sound]\nValue=0.5\nEnable=0\n\n[Music]\nValue=1\nEnable=1\n");
}

// A settings file that is no settings file (here 64 MiB without a line end)
// is not read, and the save refuses to replace it with the few keys it
// knows: nothing of it is lost and no huge temporary is written.
TEST(Root_Config, AFileThatCannotBeReadIsNeitherUsedNorReplaced)
{
    const std::string path = write_file("huge.cfg", "[Root]\nFps=30");
    std::filesystem::resize_file(path, 64u << 20);
    Root root(path);
    testing::internal::CaptureStderr();
    root.restore_config();
    EXPECT_EQ(root.config_options()->fps, 40);
    EXPECT_FALSE(root.save_config());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings not read, the defaults stay: " + path + " is 67108864 bytes"), std::string::npos)
        << err;
    EXPECT_NE(err.find("settings not saved: " + path), std::string::npos) << err;
    EXPECT_EQ(std::filesystem::file_size(path), 64u << 20);
    EXPECT_EQ(read_file(path).substr(0, 13), "[Root]\nFps=30");
    EXPECT_EQ(core_test::files_starting(path + ".tmp-"), 0);
}

// The temporary of a save killed part way goes at the next start; one that
// a running save is writing stays.
TEST(Root_Config, TheLeftoverOfAKilledSaveGoesAtTheNextStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "process ids are looked up the POSIX way";
#else
    const std::string path = write_file("killed.cfg", "[Root]\nFps=30\n");
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = write_file("killed.cfg.tmp-" + std::to_string(child), "[Root]\nFps=");
    const std::string dead_random = write_file("killed.cfg.tmp-" + std::to_string(child) + "-0123456789abcdef", "x");
    const std::string live = write_file("killed.cfg.tmp-" + std::to_string(::getpid()) + "-fedcba9876543210", "y");
    Root root(path);
    root.restore_config();
    EXPECT_EQ(root.config_options()->fps, 30);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_FALSE(std::filesystem::exists(dead_random));
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);
#endif
}

std::vector<std::string> reported_checks;
void record_check(const char* condition, const char* source)
{
    reported_checks.push_back(std::string(source) + ": " + condition);
}

// Settings that cannot be kept are not lost in silence: a line on standard
// error and a check report (which the game logs).
TEST(Root_Config, SaveToUnwritablePathFailsAndSaysSo)
{
    const std::string path = core_test::scratch_file("no/such/dir/Kive.cfg");
    Root root(path);
    root.restore_config();
    reported_checks.clear();
    const Check_Report_Handler old = set_check_report_handler(&record_check);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(root.save_config());
    const std::string err = testing::internal::GetCapturedStderr();
    set_check_report_handler(old);
    const std::string expected = "settings not saved: " + path + ": cannot create the new file: " +
                                 std::strerror(ENOENT);
    EXPECT_EQ(err, "kive: " + expected + "\n");
    ASSERT_EQ(reported_checks.size(), 1u);
    EXPECT_EQ(reported_checks[0], "KiveRoot: " + expected);
}

TEST(Root, FpsAndInterval)
{
    Root root("unused.cfg");
    struct Case {
        int fps;
        std::uint32_t interval;
        int read_back;
    } cases[] = {
        {40, 25, 40}, {60, 16, 62}, {0, 0, 0}, {-5, 0, 0},
        {1, 1000, 1}, {1000, 1, 1000}, {1001, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        root.set_fps(c.fps);
        EXPECT_EQ(root.frame_interval(), c.interval);
        EXPECT_EQ(root.get_fps(), c.read_back);
    }
}

TEST(Root, OwnsTheEngineSingletons)
{
    {
        Root root("unused.cfg");
        EXPECT_NE(Time_Manager::singleton(), nullptr);
        EXPECT_EQ(root.time_manager(), Time_Manager::singleton());
        EXPECT_NE(Scene_Manager::singleton(), nullptr);
        root.cleanup();
        EXPECT_EQ(Scene_Manager::singleton(), nullptr);
        root.cleanup(); // twice is harmless
    }
    EXPECT_EQ(Root::singleton(), nullptr);
    EXPECT_EQ(Time_Manager::singleton(), nullptr);
}

namespace {

// A clock that only moves when the loop sleeps or a listener spends time.
class Fake_Clock : public Frame_Clock {
public:
    std::uint32_t now = 1000;
    std::uint32_t uptime_base = 7000000;
    std::vector<std::uint32_t> sleeps;

    std::uint32_t milli_seconds() override { return now; }
    std::uint32_t uptime() override { return uptime_base + now; }
    void sleep(std::uint32_t ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
};

struct Call {
    char phase; // 's', 'r', 'e'
    std::uint32_t at;
    float time;
    float delta;
};

class Recorder : public Frame_Listener {
public:
    explicit Recorder(Fake_Clock& clock) : clock_(clock) {}

    std::vector<Call> calls;
    std::uint32_t render_cost = 0; // ms spent in each rendering phase
    int stop_after_frames = 1;     // frame_ended returns false at this frame
    int fail_started_at = -1;      // frame_started returns false at this frame

    int frames() const { return frames_; }

    bool frame_started(float time, float delta) override
    {
        ++frames_;
        calls.push_back({'s', clock_.now, time, delta});
        return frames_ != fail_started_at;
    }
    bool frame_rendering(float time, float delta) override
    {
        calls.push_back({'r', clock_.now, time, delta});
        clock_.now += render_cost;
        return true;
    }
    bool frame_ended(float time, float delta) override
    {
        calls.push_back({'e', clock_.now, time, delta});
        return frames_ < stop_after_frames;
    }

    std::vector<std::uint32_t> starts() const
    {
        std::vector<std::uint32_t> out;
        for (const Call& c : calls)
            if (c.phase == 's')
                out.push_back(c.at);
        return out;
    }

private:
    Fake_Clock& clock_;
    int frames_ = 0;
};

class Root_Loop : public testing::Test {
protected:
    Root_Loop() : root_("unused.cfg"), recorder_(clock_)
    {
        root_.set_frame_clock(&clock_);
        root_.add_frame_listener(&recorder_);
    }
    ~Root_Loop() override { root_.set_frame_clock(nullptr); }

    Fake_Clock clock_;
    Root root_;
    Recorder recorder_;
};

} // namespace

TEST_F(Root_Loop, UnlimitedFpsRendersEveryPassWithoutSleeping)
{
    root_.set_fps(0);
    recorder_.stop_after_frames = 5;
    root_.start_rendering();
    EXPECT_EQ(recorder_.frames(), 5);
    EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Root_Loop, IntervalRunsFromTheEndOfOneFrameToTheNextStart)
{
    root_.set_fps(40);
    recorder_.render_cost = 5;
    recorder_.stop_after_frames = 5;
    root_.start_rendering();
    const std::vector<std::uint32_t> starts = recorder_.starts();
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0], 1025u); // the first frame waits one interval from start-up
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 30u) << "frame " << i;
    for (std::uint32_t ms : clock_.sleeps)
        EXPECT_EQ(ms, 1u);
    EXPECT_EQ(clock_.sleeps.size(), 25u + 4u * 25u);
}

TEST_F(Root_Loop, PhaseTimeAndDeltaInSeconds)
{
    root_.set_fps(40);
    recorder_.render_cost = 5;
    recorder_.stop_after_frames = 3;
    root_.start_rendering();
    ASSERT_EQ(recorder_.calls.size(), 9u);
    // Third frame: started and ended phases ran 30 ms ago, as did rendering.
    const Call& s = recorder_.calls[6];
    const Call& r = recorder_.calls[7];
    const Call& e = recorder_.calls[8];
    EXPECT_EQ(s.phase, 's');
    // Time counts from when the clock was installed (at 1000).
    EXPECT_FLOAT_EQ(s.time, static_cast<float>((s.at - 1000.0) / 1000.0));
    EXPECT_FLOAT_EQ(s.delta, 0.030f);
    EXPECT_FLOAT_EQ(r.delta, 0.030f);
    EXPECT_FLOAT_EQ(e.delta, 0.030f);
    EXPECT_FLOAT_EQ(e.time, static_cast<float>((e.at - 1000.0) / 1000.0));
    // First frame: deltas measured from when the clock was installed.
    EXPECT_FLOAT_EQ(recorder_.calls[0].delta, 0.025f);
}

// After days of system uptime the frame times still step by the real frame
// interval, and the 32-bit uptime counter wrapping (49.7 days) does not send
// them back.
class Root_Loop_Days : public Root_Loop, public testing::WithParamInterface<int> {};

TEST_P(Root_Loop_Days, FrameTimesStayExactAfterDaysOfUptimeAndAcrossTheWrap)
{
    const std::uint64_t day = 24ull * 3600 * 1000;
    const std::uint64_t days = static_cast<std::uint64_t>(GetParam());
    // 50 days have wrapped the counter: start just before the wrap and cross
    // it during the frames.
    const std::uint64_t at = days * day >= 0x100000000ull ? 0xFFFFFFFFull - 40 : days * day;
    clock_.uptime_base = static_cast<std::uint32_t>(at - clock_.now);
    root_.set_frame_clock(&clock_);
    root_.set_fps(60);
    recorder_.stop_after_frames = 6;
    root_.start_rendering();
    std::vector<float> times;
    for (const Call& c : recorder_.calls)
        if (c.phase == 's')
            times.push_back(c.time);
    ASSERT_EQ(times.size(), 6u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]);
        EXPECT_NEAR(times[i] - times[i - 1], 0.016f, 0.0015f);
    }
}

INSTANTIATE_TEST_SUITE_P(TenAndFiftyDays, Root_Loop_Days, testing::Values(10, 50));

TEST_F(Root_Loop, FalseFromStartedStillRunsTheRestOfTheFrame)
{
    root_.set_fps(0);
    recorder_.stop_after_frames = 100;
    recorder_.fail_started_at = 2;
    Recorder second(clock_);
    second.stop_after_frames = 100;
    root_.add_frame_listener(&second);
    root_.start_rendering();
    EXPECT_EQ(recorder_.frames(), 2);
    ASSERT_EQ(recorder_.calls.size(), 6u);
    EXPECT_EQ(recorder_.calls[4].phase, 'r');
    EXPECT_EQ(recorder_.calls[5].phase, 'e');
    // Later listeners are still called in the phase that asked to stop.
    EXPECT_EQ(second.frames(), 2);
    EXPECT_EQ(second.calls.size(), 6u);
    EXPECT_TRUE(root_.is_end_rendering());

    // The end flag stays: a second loop returns at once.
    root_.start_rendering();
    EXPECT_EQ(recorder_.frames(), 2);
    root_.remove_frame_listener(&second);
}

TEST_F(Root_Loop, ListenerListOrderAndRemoval)
{
    root_.set_fps(0);
    recorder_.stop_after_frames = 100;
    Recorder last(clock_);
    last.stop_after_frames = 2;
    root_.add_frame_listener(&recorder_); // twice: called twice per phase
    root_.add_frame_listener(&last);
    root_.start_rendering();
    EXPECT_EQ(recorder_.frames(), 4);
    EXPECT_EQ(last.frames(), 2);

    // remove takes out the first entry only; removing an absent one is fine.
    root_.remove_frame_listener(&recorder_);
    root_.remove_frame_listener(&last);
    root_.remove_frame_listener(&last);
    root_.set_fps(0);
    root_.render_one_frame();
    EXPECT_EQ(recorder_.frames(), 5);
    EXPECT_EQ(last.frames(), 2);
}

namespace {

// Runs an action on the root's list from inside its own frame_started.
class Changing_Listener : public Recorder {
public:
    Changing_Listener(Fake_Clock& clock, std::function<void()> action) : Recorder(clock), action_(std::move(action))
    {
        stop_after_frames = 100;
    }
    bool frame_started(float time, float delta) override
    {
        const bool go_on = Recorder::frame_started(time, delta);
        if (action_)
            std::exchange(action_, nullptr)();
        return go_on;
    }

private:
    std::function<void()> action_;
};

std::string phases(const Recorder& r)
{
    std::string out;
    for (const Call& c : r.calls)
        out += c.phase;
    return out;
}

} // namespace

// A listener that changes the list during a phase changes it for the callers
// after it, never for a listener it did not name.
TEST_F(Root_Loop, ListenersChangingTheListDuringAPhase)
{
    root_.remove_frame_listener(&recorder_);
    root_.set_fps(0);
    Recorder after(clock_), later(clock_), added(clock_);
    after.stop_after_frames = later.stop_after_frames = added.stop_after_frames = 100;
    Changing_Listener* self = nullptr;
    Changing_Listener leaves(clock_, [&] { root_.remove_frame_listener(self); });
    self = &leaves;
    Changing_Listener drops_later(clock_, [&] { root_.remove_frame_listener(&later); });
    Changing_Listener adds(clock_, [&] { root_.add_frame_listener(&added); });
    for (Recorder* r : std::initializer_list<Recorder*>{&leaves, &after, &drops_later, &later, &adds})
        root_.add_frame_listener(r);

    root_.render_one_frame();
    EXPECT_EQ(phases(leaves), "s");        // gone from its own phase on
    EXPECT_EQ(phases(after), "sre");       // not skipped by the removal before it
    EXPECT_EQ(phases(drops_later), "sre");
    EXPECT_EQ(phases(later), "");          // removed before its turn came
    EXPECT_EQ(phases(adds), "sre");
    EXPECT_EQ(phases(added), "re");        // from the next phase on

    root_.render_one_frame();
    EXPECT_EQ(phases(after), "sresre");
    EXPECT_EQ(phases(added), "resre");
    for (Recorder* r : std::initializer_list<Recorder*>{&after, &drops_later, &adds, &added})
        root_.remove_frame_listener(r);
    root_.add_frame_listener(&recorder_);
}

TEST_F(Root_Loop, FrameNotDueSleepsOneMillisecond)
{
    root_.set_fps(10);
    root_.render_one_frame();
    EXPECT_EQ(recorder_.frames(), 0);
    ASSERT_EQ(clock_.sleeps.size(), 1u);
    clock_.now += 99;
    root_.render_one_frame();
    EXPECT_EQ(recorder_.frames(), 1);
    EXPECT_EQ(clock_.sleeps.size(), 1u);
}
