// Scripts: what is refused when read, and how the steps run against time
// and the game's messages.
#include "app/Hall_Options.h"
#include "tools/Hall_Script.h"
#include "wire/Hall_Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Stands in for the hall when a script runs: each callback is written down as one line of text in
// the order it came, so a test can compare the whole history with a list. The only thing it gives
// back is the count in sent, which a test raises by hand to play the part of an arriving message.
struct Recorder : hall::Script_Target
{
    std::vector<std::string> calls;
    // Indexed by sub with no bounds check, so a script run against this recorder may only await
    // subs 0 to 1023. All counts start at zero.
    std::uint64_t sent[1024] = {};

    void script_mole(int hole, int kind) override { calls.push_back("mole " + std::to_string(hole) + " " + std::to_string(kind)); }
    void script_gone(int hole) override { calls.push_back("gone " + std::to_string(hole)); }
    void script_rage(int rage) override { calls.push_back("rage " + std::to_string(rage)); }
    void script_gold(std::uint32_t gold) override { calls.push_back("gold " + std::to_string(gold)); }
    void script_act(int act) override { calls.push_back("act " + std::to_string(act)); }
    void script_autoplay(std::uint32_t ms) override { calls.push_back("autoplay " + std::to_string(ms)); }
    void script_message(const std::string& t) override { calls.push_back("message " + t); }
    void script_raw(int main, int sub, const std::vector<std::uint8_t>& b) override
    {
        // Only the number of bytes is kept, so comparing calls cannot show a wrong byte in the
        // body.
        calls.push_back("raw " + std::to_string(main) + "/" + std::to_string(sub) + " " + std::to_string(b.size()));
    }
    void script_moles(bool on) override { calls.push_back(on ? "moles on" : "moles off"); }
    void script_bots(bool on) override { calls.push_back(on ? "bots on" : "bots off"); }
    void script_note(const std::string& t) override { calls.push_back("note " + t); }
    void script_quit() override { calls.push_back("quit"); }
    std::uint64_t script_sent(int sub) const override { return sent[sub]; }
};

} // namespace

TEST(Hall_Script, RefusesWhatItCannotPlay)
{
    const char* bad[] = {
        "jump 3",          "wait",         "wait soon",      "mole 4",     "raw 100 105 abc",
        "moles maybe",     "quit now",     "await 5000",     "rage 1 2",
    };
    for (const char* source : bad) {
        hall::Hall_Script script;
        std::string error;
        EXPECT_FALSE(script.parse(source, error)) << source;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    hall::Hall_Script script;
    std::string error;
    EXPECT_TRUE(script.parse("# only a comment\n\n  wait 5 # and a pause\nraw 100 104 fb ff ff ff\n", error)) << error;
    // The comment line and the blank line make no step, and the comment after "wait 5" is cut off,
    // which leaves the wait and the raw.
    EXPECT_EQ(script.size(), 2u);
}

TEST(Hall_Script, StepsRunWhenTheirTimeOrMessageComes)
{
    hall::Hall_Script script;
    std::string error;
    ASSERT_TRUE(script.parse("mole 4 0\nwait 100\nawait 200\nrage 100\nawait 200 500\nact 2\nquit\n", error));
    Recorder r;
    // The mole step runs at once and the wait begins in the same call, at 1000, so it ends at 1100
    // and the run at 1099 is 1 ms too early.
    script.run(r, 1000);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mole 4 0"}));
    script.run(r, 1099);
    EXPECT_EQ(r.calls.size(), 1u);
    // The strike came while the script still waited: it counts.
    r.sent[200] = 1;
    // One run goes through all steps that are due: the wait ends, the first await is met by the
    // count of 1, rage follows, and the second await starts its 500 ms at 1100.
    script.run(r, 1100);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mole 4 0", "rage 100"}));
    // The second await needs a second strike, or its time runs out.
    script.run(r, 1599);
    EXPECT_EQ(r.calls.size(), 2u);
    script.run(r, 1600);
    // 1100 + 500 = 1600. A timeout is noted and does not stop the script: act and quit follow in
    // the same run.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mole 4 0", "rage 100", "note await 200 timed out", "act 2", "quit"}));
    EXPECT_TRUE(script.finished());
}

TEST(Hall_Options, ReadsTheCommandLine)
{
    const char* argv[] = {"thumpit-hall", "--server", "127.0.0.1:4321", "--autoplay-ms", "5000",
                          "--exit-after", "2.5", "--log", "x.log", "--name", "小明"};
    hall::Hall_Options o;
    std::string error;
    // The 11 is the program name plus five options with a value each; it must grow with argv.
    ASSERT_TRUE(hall::parse_hall_options(11, argv, o, error)) << error;
    EXPECT_EQ(o.config.server_host, "127.0.0.1");
    EXPECT_EQ(o.config.server_port, 4321);
    EXPECT_EQ(o.config.rules.auto_play_ms, 5000u);
    EXPECT_DOUBLE_EQ(o.config.exit_after_s, 2.5);
    EXPECT_EQ(o.config.log_path, "x.log");
    EXPECT_EQ(o.config.nick, "小明");

    const char* replay[] = {"thumpit-hall", "--replay", "game.replay", "--chair", "3"};
    hall::Hall_Options r;
    ASSERT_TRUE(hall::parse_hall_options(5, replay, r, error)) << error;
    EXPECT_EQ(r.replay_file, "game.replay");
    EXPECT_EQ(r.replay_chair, 3);

    // The first entry stands for the program name. Unlike the argv of main, these lists have no
    // null pointer at the end, so the parser must stop by the count, above all where an option
    // lacks its value.
    const std::vector<std::vector<const char*>> bad = {
        {"h", "--server", "nohost"}, {"h", "--server", "a:0"}, {"h", "--bots", "9"}, {"h", "--exit-after"},
        {"h", "--frobnicate"},       {"h", "--script", "s", "--server", "127.0.0.1:5"},
        {"h", "--chair", "4"},       {"h", "--replay"},
    };
    for (const auto& args : bad) {
        hall::Hall_Options other;
        EXPECT_FALSE(hall::parse_hall_options(static_cast<int>(args.size()), args.data(), other, error)) << args[1];
    }
}

// --help names the default of every option that has one, with the value
// the program really starts from (a number in brackets reads as one).
TEST(Hall_Options, HelpListsEveryDefault)
{
    const std::string usage = hall::hall_usage();
    std::vector<std::pair<std::string, std::string>> options;  // name, its text up to the next option
    // Here at is the newline before an option, so at + 3 is its first dash and the name runs to
    // the next space. For the last option next is npos, the oversized length is clipped to the end
    // of the text, and the loop ends.
    for (std::size_t at = usage.find("\n  --"); at != std::string::npos;) {
        const std::size_t name_end = usage.find(' ', at + 3);
        const std::size_t next = usage.find("\n  --", at + 1);
        options.emplace_back(usage.substr(at + 3, name_end - at - 3), usage.substr(at, next - at));
        at = next;
    }
    // Without this floor, a changed help layout that yields no options would let the loop below
    // pass without checking anything.
    ASSERT_GE(options.size(), 17u) << usage;
    for (const auto& [name, text] : options) {
        // --load needs its address; --no-game and --version are switches.
        if (name == "--load" || name == "--no-game" || name == "--version")
            continue;
        EXPECT_NE(text.find("(default"), std::string::npos) << name << ":" << text;
    }
    const hall::Hall_Options d;
    // The expected texts come from freshly built options, so changing a default without the help
    // fails here. The closing bracket matters: "(default 1)" does not match "(default 10)". The
    // act period is divided as an integer, so 2500 ms would be looked for as 2.
    const std::pair<const char*, std::string> values[] = {
        {"--autoplay-ms", "(default " + std::to_string(d.config.rules.auto_play_ms) + ")"},
        {"--act-seconds", "(default " + std::to_string(d.config.rules.act_period_ms / 1000) + ")"},
        {"--bots", "(default " + std::to_string(d.config.bots) + ")"},
        {"--seats", "(default " + std::to_string(d.seats) + ")"},
        {"--name", "(default " + d.config.nick + ")"},
    };
    for (const auto& [name, expected] : values) {
        const auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
        // Must stop the test, because the next line dereferences it.
        ASSERT_NE(it, options.end()) << name;
        EXPECT_NE(it->second.find(expected), std::string::npos) << it->second;
    }
    EXPECT_EQ(usage.find("(106)"), std::string::npos);
}

TEST(Hall_Text, RoundTripsChineseAndReplacesWhatGbkLacks)
{
    EXPECT_EQ(hall::utf8_to_gbk("欢乐草原"), "\xBB\xB6\xC0\xD6\xB2\xDD\xD4\xAD");
    EXPECT_EQ(hall::gbk_to_utf8(hall::utf8_to_gbk("锤子手 v2")), "锤子手 v2");
    // The literal is split because b is a hex digit and would otherwise join the \x80 escape. All
    // four bytes of the emoji become a single question mark.
    EXPECT_EQ(hall::utf8_to_gbk("a\xF0\x9F\x98\x80" "b"), "a?b"); // an emoji has no GBK code
    // FF cannot start a GBK character. It alone becomes U+FFFD, and the b after it must survive.
    EXPECT_EQ(hall::gbk_to_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}
