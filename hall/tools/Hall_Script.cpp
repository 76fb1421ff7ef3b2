// Hall_Script: a fixed sequence of server moves, played against the game for
// tests and demos.
#include "tools/Hall_Script.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hall {

namespace {

// How many numbers a command takes and whether free text follows them. parse checks each line
// against this, so run can use the numbers without checking them again.
struct Verb
{
    const char* name;
    int min_numbers;
    int max_numbers;
    bool text;
};

// raw has its text flag off although bytes follow its two numbers: parse reads those as hex in a
// branch of its own.
const Verb verbs[] = {
    {"wait", 1, 1, false},  {"await", 1, 2, false},    {"mole", 2, 2, false}, {"gone", 1, 1, false},
    {"rage", 1, 1, false},  {"gold", 1, 1, false},     {"act", 1, 1, false},  {"autoplay", 1, 1, false},
    {"message", 0, 0, true}, {"raw", 2, 2, false},     {"moles", 0, 0, true}, {"bots", 0, 0, true},
    {"note", 0, 0, true},   {"quit", 0, 0, false},
};

// Whitespace is dropped first, so "0a 1b" and "0a1b" both give the bytes 10 and 27. An odd count
// of digits fails; empty text succeeds and adds no bytes.
bool parse_hex(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string two = digits.substr(i, 2);
        const long v = std::strtol(two.c_str(), &end, 16);
        if (*end)
            return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

} // namespace

// Stops at the first bad line and names it in error; the steps before it are then already in
// steps_.
bool Hall_Script::parse(const std::string& source, std::string& error)
{
    steps_.clear();
    next_ = 0;
    std::istringstream in(source);
    std::string raw_line;
    int number = 0;
    while (std::getline(in, raw_line)) {
        ++number;
        // Everything from the first # is cut, even inside a command's text: "note a # b" notes
        // "a".
        const std::size_t hash = raw_line.find('#');
        std::string line = raw_line.substr(0, hash);
        std::istringstream words(line);
        Step step;
        step.line = number;
        // Blank and comment-only lines make no step but have been counted, so error messages give
        // the line as it stands in the source.
        if (!(words >> step.verb))
            continue;
        const Verb* verb = nullptr;
        for (const Verb& v : verbs)
            if (step.verb == v.name)
                verb = &v;
        if (!verb) {
            error = "line " + std::to_string(number) + ": unknown command '" + step.verb + "'";
            return false;
        }
        std::string word;
        int count = 0;
        // The count is tested before a word is read, so a word past the maximum stays in the
        // stream: "wait 5 6" takes the 5 and reports the 6 as unexpected below.
        while (count < verb->max_numbers && words >> word) {
            char* end = nullptr;
            // Base 0 accepts decimal, hex and octal: 16, 0x10 and 020 are the same number.
            const long long v = std::strtoll(word.c_str(), &end, 0);
            if (*end || word.empty()) {
                error = "line " + std::to_string(number) + ": '" + word + "' is not a number";
                return false;
            }
            step.numbers.push_back(v);
            ++count;
        }
        if (count < verb->min_numbers) {
            error = "line " + std::to_string(number) + ": " + step.verb + " needs " +
                    std::to_string(verb->min_numbers) + " number(s)";
            return false;
        }
        std::string rest;
        std::getline(words, rest);
        const std::size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string::npos ? "" : rest.substr(first);
        // This also removes the carriage return of a CRLF line, which would otherwise make "on"
        // fail the comparison below.
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
            rest.pop_back();
        if (step.verb == "raw") {
            if (!parse_hex(rest, step.bytes)) {
                error = "line " + std::to_string(number) + ": bad hex bytes";
                return false;
            }
        } else if (verb->text) {
            step.text = rest;
            if ((step.verb == "moles" || step.verb == "bots") && rest != "on" && rest != "off") {
                error = "line " + std::to_string(number) + ": " + step.verb + " takes on or off";
                return false;
            }
        } else if (!rest.empty()) {
            error = "line " + std::to_string(number) + ": unexpected '" + rest + "'";
            return false;
        }
        // run uses this number as an index into await_base_, so it must be kept to 0..1023 here.
        if (step.verb == "await" && (step.numbers[0] < 0 || step.numbers[0] >= 1024)) {
            error = "line " + std::to_string(number) + ": no such message";
            return false;
        }
        steps_.push_back(std::move(step));
    }
    return true;
}

// When the file cannot be opened, parse is not called and the steps loaded before stay. An empty
// file is a valid script with no steps.
bool Hall_Script::load(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return parse(text.str(), error);
}

// Never blocks: it plays steps until a wait or await is not yet satisfied, then returns, and the
// next call takes up that same step with a later now. Steps that need no waiting all run within
// one call.
void Hall_Script::run(Script_Target& target, std::uint64_t now)
{
    while (next_ < steps_.size()) {
        const Step& s = steps_[next_];
        // The clock of a step starts when run first reaches it. With "wait 100" twice and calls at
        // 0, 130 and 230, the first ends at 130 and the second, counted from 130, at 230.
        if (!step_started_) {
            step_started_ = true;
            step_start_ = now;
        }
        const auto n = [&](std::size_t i) { return s.numbers[i]; };
        if (s.verb == "wait") {
            // A negative wait counts as 0; cast to unsigned it would become an enormous one.
            if (now < step_start_ + static_cast<std::uint64_t>(n(0) < 0 ? 0 : n(0)))
                return;
        } else if (s.verb == "await") {
            // Each await uses up one message; one sent before the await
            // began still counts, so a quick reply is never missed.
            const int sub = static_cast<int>(n(0));
            // Without a second number an await has no time limit.
            const bool timed_out = s.numbers.size() > 1 && now >= step_start_ + static_cast<std::uint64_t>(n(1));
            if (target.script_sent(sub) <= await_base_[sub] && !timed_out)
                return;
            // A message that is there wins over a timeout at the same moment. With script_sent at
            // 3 and a base of 2 the await passes and the base becomes 3, so the next one needs a
            // count of 4. A timeout leaves the base alone, so a late message can still satisfy a
            // later await, and the script goes on.
            if (target.script_sent(sub) > await_base_[sub])
                ++await_base_[sub];
            else
                target.script_note("await " + std::to_string(sub) + " timed out");
        } else if (s.verb == "mole") {
            target.script_mole(static_cast<int>(n(0)), static_cast<int>(n(1)));
        } else if (s.verb == "gone") {
            target.script_gone(static_cast<int>(n(0)));
        } else if (s.verb == "rage") {
            target.script_rage(static_cast<int>(n(0)));
        } else if (s.verb == "gold") {
            target.script_gold(static_cast<std::uint32_t>(n(0)));
        } else if (s.verb == "act") {
            target.script_act(static_cast<int>(n(0)));
        } else if (s.verb == "autoplay") {
            target.script_autoplay(static_cast<std::uint32_t>(n(0)));
        } else if (s.verb == "message") {
            target.script_message(s.text);
        } else if (s.verb == "raw") {
            target.script_raw(static_cast<int>(n(0)), static_cast<int>(n(1)), s.bytes);
        } else if (s.verb == "moles") {
            target.script_moles(s.text == "on");
        } else if (s.verb == "bots") {
            target.script_bots(s.text == "on");
        } else if (s.verb == "note") {
            target.script_note(s.text);
        } else if (s.verb == "quit") {
            target.script_quit();
        }
        ++next_;
        // Cleared so that the next step takes its own start time instead of inheriting this one's.
        step_started_ = false;
    }
}

} // namespace hall
