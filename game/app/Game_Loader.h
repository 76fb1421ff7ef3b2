// Game_Loader: the game's resource loading in two stages. The common pack
// list is read on the main thread before the first frame; the game pack list
// is read and every resource it names is loaded on a loading thread while the
// main thread keeps drawing the loading scene.
//
// The loading thread and the main thread share three counters and nothing
// else: the loader writes load_total and load_done while it works and sets
// the finished flag as its very last step (release); the main thread reads
// the flag once a frame (acquire) and only then touches the resources.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Game_Logger.h"

namespace kive {
class Resource;
}

// What went wrong while loading, naming the file. A sound or a song the
// table can go without (optional); anything else leaves it unplayable.
struct Load_Failure {
    std::string text;
    bool optional = false;
};

// True for the scripts and resources the game plays without when they fail
// to load: sounds and songs.
bool is_optional_script(const std::string& script);
bool is_optional_resource(const kive::Resource& resource);

// Reads a pack list: one definition script per line, each line used as it
// stands (a line end of "\r\n" counts as a line end). Every line goes to
// Resource_Load::load_script, which ignores extensions it does not know. A
// sound or music script that fails is noted in failures and skipped; any
// other failure is noted and ends the list. false when the list cannot be
// read (also noted, when failures is given).
// Engine errors are recorded in log_file.
bool load_pack_list(const std::string& path, std::vector<kive::Resource*>* created,
                    std::vector<Load_Failure>* failures = nullptr, const std::string& log_file = GAME_LOG_FILE);

// Loads every resource in order: a sound or song that fails is noted and
// skipped, anything else is noted and ends the loading. on_done is called
// after each resource.
void load_resources(const std::vector<kive::Resource*>& resources, std::vector<Load_Failure>& failures,
                    const std::string& log_file = GAME_LOG_FILE, const std::function<void()>& on_done = nullptr);

// The first failure that leaves the table unplayable, or null.
const Load_Failure* fatal_failure(const std::vector<Load_Failure>& failures);

class Game_Loader {
public:
    // pack_list: the game pack list; log_file: where an engine exception on
    // the loading thread is recorded.
    Game_Loader(std::string pack_list, std::string log_file);
    ~Game_Loader();

    Game_Loader(const Game_Loader&) = delete;
    Game_Loader& operator=(const Game_Loader&) = delete;

    // Waits for a loader still running, then starts a new one.
    void start();
    // Waits for a running loader without a time limit and forgets it.
    void stop();

    bool started() const { return started_; }
    // Set by the loader as its last step, also after a failure.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // 0 before the loader has counted its resources, never above 1.
    float progress() const;
    std::int32_t load_total() const { return load_total_.load(std::memory_order_relaxed); }
    std::int32_t load_done() const { return load_done_.load(std::memory_order_relaxed); }

    // The resources the game pack list created. Only for after finished().
    const std::vector<kive::Resource*>& resources() const { return resources_; }
    // What failed to load, in order. Only for after finished().
    const std::vector<Load_Failure>& failures() const { return failures_; }

private:
    void run();
    void body();

    std::string pack_list_;
    std::string log_file_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<std::int32_t> load_total_{0};
    std::atomic<std::int32_t> load_done_{0};
    std::atomic<bool> finished_{false};
    std::vector<kive::Resource*> resources_;  // the loader's until finished
    std::vector<Load_Failure> failures_;      // the same
};
