// Replay_Run: re-running a recorded game on the table's own rules. The
// table is restored from the recorded state and given every recorded input
// at its time; its messages are digested and compared at every checkpoint
// with what the live table sent.
#pragma once

#include <cstdint>
#include <string>

#include "replay/Replay_File.h"
#include "server/Game_Table.h"

namespace hall {

// Makes one recorded call on a table.
void apply_input(Game_Table& table, const Table_Input& in);

struct Replay_Check
{
    bool ok = false;          // restored and run to the end (mismatches aside)
    std::string error;        // why not
    std::uint64_t inputs = 0;
    std::uint64_t messages = 0;
    std::uint64_t checkpoints = 0;
    std::uint64_t mismatches = 0;  // checkpoints whose count or digest differ, acts whose state differs
    std::uint64_t acts = 0;        // recorded states (one a new act)
    std::uint64_t first_mismatch_now = 0;
    std::uint64_t table_ms = 0;    // the game's length in table time
};

Replay_Check check_replay(const Replay& replay);

// Files that keep no act states get them back: the inputs are re-run from
// the start and the state after each input that began a new act is put
// after it, where a file that keeps them has it. False (with the reason)
// when the start state does not load.
bool restore_act_states(Replay& replay, std::string& error);

// Where a viewer resumes to see the n-th act of the record (0: the start):
// the state to load and the index of the first event after it. False past
// the last act.
bool replay_act(const Replay& replay, int n, std::string& state, std::size_t& next_event);

} // namespace hall
