// Hall_Script: a fixed sequence of server moves, played against the game for
// tests and demos. One command a line ('#' starts a comment):
//
//   wait MS              pause
//   await SUB [MS]       wait until the game has sent 100/SUB once more (give up after MS)
//   mole HOLE KIND       raise a mole in the own chair's hole
//   gone HOLE            take it down again
//   rage N | gold N      set the own chair's rage or gold (sends 105)
//   act N                change the act (sends 102)
//   autoplay MS          grant auto play (sends 106)
//   message TEXT         a system text (UTF-8, sent as GBK with bit 0x2000)
//   raw MAIN SUB HEX     any message to the own game, bytes as hex
//   moles on|off         automatic moles;  bots on|off  the bots' play
//   note TEXT            a line in the packet log
//   quit                 hall control 4/2: the game must end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hall {

// What a script acts on.
class Script_Target
{
public:
    virtual ~Script_Target() = default;
    virtual void script_mole(int hole, int kind) = 0;
    virtual void script_gone(int hole) = 0;
    virtual void script_rage(int rage) = 0;
    virtual void script_gold(std::uint32_t gold) = 0;
    virtual void script_act(int act) = 0;
    virtual void script_autoplay(std::uint32_t ms) = 0;
    virtual void script_message(const std::string& utf8) = 0;
    virtual void script_raw(int main, int sub, const std::vector<std::uint8_t>& bytes) = 0;
    virtual void script_moles(bool on) = 0;
    virtual void script_bots(bool on) = 0;
    virtual void script_note(const std::string& text) = 0;
    virtual void script_quit() = 0;
    // How many 100/SUB messages the game has sent so far.
    virtual std::uint64_t script_sent(int sub) const = 0;
};

class Hall_Script
{
public:
    struct Step
    {
        std::string verb;
        std::vector<long long> numbers;
        std::string text;
        std::vector<std::uint8_t> bytes;
        int line = 0;
    };

    // False with a message naming the line for an unknown or malformed command.
    bool parse(const std::string& source, std::string& error);
    bool load(const std::string& path, std::string& error);

    // Runs every step that is due; the clock starts at the first call.
    void run(Script_Target& target, std::uint64_t now);
    bool finished() const { return next_ >= steps_.size(); }
    std::size_t size() const { return steps_.size(); }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool step_started_ = false;
    std::uint64_t step_start_ = 0;
    std::uint64_t await_base_[1024] = {};
};

} // namespace hall
