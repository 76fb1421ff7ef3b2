// Replay_File: a recorded game of one table, on disk. A replay is the
// table's state when its first person sat down plus every input after it,
// each with its time, and now and then a checkpoint: how many messages the
// table had sent and a digest of them, so that a re-run can prove it said
// the same. The file is "THUMPRPL", a format byte, and one zstd stream of
// records, flushed at every checkpoint so that a killed server leaves all
// but the last few seconds readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CMD_Game.h"
#include "server/Table_Recorder.h"

namespace hall {

struct Replay_Checkpoint
{
    std::uint64_t now = 0;      // table time of the checkpoint
    std::uint64_t messages = 0; // messages sent since the start of the record
    std::uint64_t digest = 0;   // Message_Digest of them
};

struct Replay_Event
{
    // state: the table's whole state after the input before it, kept at
    // every new act so a viewer can jump there.
    enum Kind { input, checkpoint, act_state } kind = input;
    Table_Input in;
    Replay_Checkpoint check;
    std::string state;
};

struct Replay
{
    int table = 0;
    std::uint64_t started_unix_ms = 0; // wall clock at the start, for lists
    std::uint64_t start_now = 0;       // table time at the start
    std::uint64_t end_now = 0;
    std::string state;                 // Game_Table::save_state() at the start
    std::vector<Replay_Event> events;  // the last one is the closing checkpoint
};

// Reads a whole replay file. False with a reason naming the byte offset of
// the fault (in the file for damaged compressed data, in the record stream
// for a bad record) for anything that is not a complete replay.
bool read_replay(const std::string& path, Replay& out, std::string& error);
// The same from bytes in memory (the file's whole contents).
bool parse_replay(const std::string& bytes, Replay& out, std::string& error);

// Records one table's game into a new file. Writing failures are logged
// once and end the record; the table plays on regardless.
class Replay_Writer : public Table_Recorder
{
public:
    // Opens path (never an existing file or a link) and writes the start.
    // ok() is false when it could not.
    Replay_Writer(const std::string& path, int table, const std::string& state, std::uint64_t now,
                  std::FILE* log = stderr);
    ~Replay_Writer() override;
    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Writes the closing checkpoint and closes the file.
    void finish(std::uint64_t now) override;
    // The file's own name, once finish() closed it whole (empty after a
    // writing failure).
    std::string file_name() const override;
    std::uint64_t bytes_written() const { return written_; }
    // What the writer's compressor holds, in bytes.
    std::size_t memory() const;

    void table_input(const Table_Input& input) override;
    void table_output(int chair, WORD main, WORD sub, const void* data, WORD size) override;
    void table_state(const std::string& state) override;

    // Table time between checkpoints, each a flush of the compressor: what
    // a killed server's file loses at most. Every flush costs the file
    // bytes (the compressor starts its tables anew), so not more often.
    static constexpr std::uint64_t checkpoint_ms = 15000;

private:
    void checkpoint(std::uint64_t now, bool closing);
    void flush(bool end);
    void fail(const char* what);

    std::string path_;
    std::FILE* log_;
    int fd_ = -1;
    bool whole_ = false; // finished with its end record
    struct Compressor;
    std::unique_ptr<Compressor> zstd_;
    std::string pending_; // records not yet compressed
    std::uint64_t last_now_ = 0;
    std::uint64_t last_checkpoint_ = 0;
    std::uint64_t written_ = 0;
    Message_Digest digest_;
};

} // namespace hall
