// Game_Loader: the game's resource loading in two stages.
#include "app/Game_Loader.h"

#include "core/Game_Logger.h"
#include "KiveError.h"
#include "KiveResource.h"
#include "KiveResourceLoad.h"

#include "KiveResourceProvider.h"

#include <cstdio>
#include <exception>

namespace {

// Names a failure once in the log, as the log's record of an engine error
// (time, source, line and the text), and a sound the game goes without on
// standard error too (a failure that ends the game is told there, and in a
// box, when it ends).
Load_Failure note_failure(const std::string& text, bool optional, const kive::base_error* error,
                          const std::string& log_file)
{
    Load_Failure failure{text, optional};
    const std::string said = optional ? text + " (the game plays without it)" : text;
    if (optional) {
        std::fprintf(stderr, "thumpit: %s\n", said.c_str());
        std::fflush(stderr);
    }
    if (error)
        append_error_record(log_file.c_str(), error->file(), error->line(), said.c_str());
    else if (Game_Logger* log = Game_Logger::singleton())
        log->WriteErrorLogger("%s", said.c_str());
    return failure;
}

// An engine message that does not name the script gets its name in front.
std::string naming(const std::string& file, const char* message)
{
    std::string text = message ? message : "";
    std::string bare = file;
    if (bare.rfind("./", 0) == 0)
        bare.erase(0, 2);
    if (!file.empty() && text.find(bare) == std::string::npos)
        text = file + ": " + text;
    return text;
}

} // namespace

bool is_optional_script(const std::string& script)
{
    const std::size_t dot = script.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : script.substr(dot);
    return extension == ".sound" || extension == ".music";
}

bool is_optional_resource(const kive::Resource& resource)
{
    // "muisc" is the music kind's own spelling.
    const std::string kind = resource.get_resource_type();
    return kind == "sound" || kind == "muisc" || kind == "music";
}

bool load_pack_list(const std::string& path, std::vector<kive::Resource*>* created,
                    std::vector<Load_Failure>* failures, const std::string& log_file)
{
    std::vector<std::string> lines;
    std::string error;
    if (!kive::read_pack_list(path, lines, &error)) {
        if (failures)
            failures->push_back(note_failure(error, false, nullptr, log_file));
        return false;
    }
    kive::Resource_Load* loader = kive::Resource_Load::singleton();
    if (!loader)
        return true;
    for (const std::string& line : lines) {
        try {
            loader->load_script(line, created);
        } catch (const kive::base_error& e) {
            if (!failures)
                throw;
            failures->push_back(note_failure(naming(line, e.what()), is_optional_script(line), &e, log_file));
            if (!failures->back().optional)
                return true;
        }
    }
    return true;
}

void load_resources(const std::vector<kive::Resource*>& resources, std::vector<Load_Failure>& failures,
                    const std::string& log_file, const std::function<void()>& on_done)
{
    for (kive::Resource* resource : resources) {
        if (resource) {
            try {
                resource->load();
            } catch (const kive::base_error& e) {
                // The engine's message names the file; which resource wanted it is added.
                const std::string text = std::string(e.what()) + " (" + resource->get_resource_type() +
                                         " \"" + resource->get_name() + "\")";
                failures.push_back(note_failure(text, is_optional_resource(*resource), &e, log_file));
                if (!failures.back().optional)
                    return;
            }
        }
        if (on_done)
            on_done();
    }
}

const Load_Failure* fatal_failure(const std::vector<Load_Failure>& failures)
{
    for (const Load_Failure& failure : failures)
        if (!failure.optional)
            return &failure;
    return nullptr;
}

Game_Loader::Game_Loader(std::string pack_list, std::string log_file)
    : pack_list_(std::move(pack_list)), log_file_(std::move(log_file))
{
}

Game_Loader::~Game_Loader()
{
    stop();
}

void Game_Loader::start()
{
    stop();
    resources_.clear();
    load_total_.store(0, std::memory_order_relaxed);
    started_ = true;
    finished_.store(false, std::memory_order_relaxed);
    load_done_.store(0, std::memory_order_relaxed);
    thread_ = std::thread(&Game_Loader::run, this);
}

void Game_Loader::stop()
{
    if (thread_.joinable())
        thread_.join();
    started_ = false;
    finished_.store(false, std::memory_order_relaxed);
}

float Game_Loader::progress() const
{
    const std::int32_t total = load_total();
    if (total <= 0)
        return 0.0f;
    const float p = static_cast<float>(load_done()) / static_cast<float>(total);
    return p < 1.0f ? p : 1.0f;
}

void Game_Loader::body()
{
    if (!load_pack_list(pack_list_, &resources_, &failures_, log_file_)) {
        if (Game_Logger* log = Game_Logger::singleton())
            log->WriteErrorLogger("FILE_GAME_RES file fialed");
        return;
    }
    if (fatal_failure(failures_))
        return;
    load_total_.store(static_cast<std::int32_t>(resources_.size()), std::memory_order_relaxed);
    load_resources(resources_, failures_, log_file_, [this] { load_done_.fetch_add(1, std::memory_order_relaxed); });
}

void Game_Loader::run()
{
    failures_.clear();
    try {
        body();
    } catch (const kive::base_error& e) {
        append_error_record(log_file_.c_str(), e);
        failures_.push_back(Load_Failure{e.what(), false});
    } catch (const std::exception& e) {
        // Not an engine fault, but it must not take the process down either:
        // the main thread ends the game with the reason.
        append_error_record(log_file_.c_str(), "", 0, e.what());
        failures_.push_back(Load_Failure{std::string("loading failed: ") + e.what(), false});
    }
    finished_.store(true, std::memory_order_release);
}
