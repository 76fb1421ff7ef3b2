// Load_Client: many headless players from one process, for load runs
// against a shared game server. Each seat is one TCP connection on a kivn
// poll (chosen at run time, like the server's) that speaks the table protocol as the game and its hall do: it
// joins, answers act changes with 202 once the transition would have
// played, answers heartbeats, and strikes the moles of its own holes a
// human-like reaction after the game would have shown them (the game's own
// pause generator, kept in step per seat). It measures, per strike, the time from sending the
// strike record to receiving its result (the server's round trip).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMD_Game.h"
#include "Mole_Pause.h"
#include "wire/Frame_Stream.h"
#include "KivnPollFactory.h"
#include "server/Table_Random.h"

namespace hall {

struct Load_Options
{
    std::string host = "127.0.0.1";
    WORD port = 0;
    int seats = 100;
    std::uint32_t seed = 1;
    std::uint32_t reaction_min_ms = 250; // the pause before a strike
    std::uint32_t reaction_max_ms = 700;
    kivn::Poll_Kind poll = kivn::Poll_Kind::best;
    // Players with accounts: seat i resumes with tokens[i] (a login that
    // costs the server no password check) and then asks for a quick seat.
    // Empty: every seat joins as a guest.
    std::vector<std::array<std::uint8_t, 32>> tokens;
};

struct Load_Figures
{
    int seated = 0;
    int refused = 0;
    int lost = 0;                // connections that broke after seating
    std::uint64_t mole_ups = 0;
    std::uint64_t strikes = 0;   // strike records sent
    std::uint64_t results = 0;   // strike results for our strikes
    std::uint64_t errors = 0;    // 104 answers
    std::vector<double> round_trip_ms; // per answered strike
};

class Load_Client : public Frame_Handler
{
public:
    explicit Load_Client(const Load_Options& options);
    ~Load_Client() override;
    Load_Client(const Load_Client&) = delete;
    Load_Client& operator=(const Load_Client&) = delete;

    // Connects and joins every seat (connecting in batches of the listen
    // backlog); false when not even one connection could be opened.
    bool open();
    // One round: network (waiting at most wait_us) and the strikes due.
    void run_once(long wait_us);
    const Load_Figures& figures() const { return figures_; }
    const char* poll_name() const { return poll_->name(); }
    // Forgets the measurements so far (after a warm-up).
    void reset_figures();

    bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) override;
    void on_dead(Frame_Stream&) override { next_due_us_ = 0; }

private:
    struct Seat
    {
        std::unique_ptr<Frame_Stream> stream;
        int chair = -1;
        bool lost = false;
        std::uint64_t strike_at_us[MAX_HOLE] = {};  // 0: none planned
        std::uint64_t sent_at_us[MAX_HOLE] = {};    // strike in flight since
        std::uint64_t act_end_at_us = 0;
        Mole_Pause pause;
    };

    bool connect_seat(Seat& seat, unsigned id);
    Seat* seat_of(Frame_Stream& stream);

    Load_Options options_;
    std::unique_ptr<kivn::Poll> poll_;
    std::vector<Seat> seats_;
    Table_Random rng_;
    Load_Figures figures_;
    // The earliest planned strike or act end of any seat (0: look at every
    // seat next round), so that a round without anything due costs nothing
    // however many seats there are.
    std::uint64_t next_due_us_ = 0;
};

// Microseconds of the steady clock.
std::uint64_t steady_us();

} // namespace hall
