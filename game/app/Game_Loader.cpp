// Game_Loader: the game's resource loading in two stages.
#include "app/Game_Loader.h"

#include "core/Game_Logger.h"
#include "KiveError.h"
#include "KiveResource.h"
#include "KiveResourceLoad.h"

#include <exception>
#include <fstream>

bool load_pack_list(const std::string& path, std::vector<kive::Resource*>* created)
{
    std::ifstream in(path);
    if (!in)
        return false;
    kive::Resource_Load* loader = kive::Resource_Load::singleton();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (loader)
            loader->load_script(line, created);
    }
    return true;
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
    if (!load_pack_list(pack_list_, &resources_)) {
        if (Game_Logger* log = Game_Logger::singleton())
            log->WriteErrorLogger("FILE_GAME_RES file fialed");
        return;
    }
    load_total_.store(static_cast<std::int32_t>(resources_.size()), std::memory_order_relaxed);
    for (kive::Resource* resource : resources_) {
        if (resource)
            resource->load();
        load_done_.fetch_add(1, std::memory_order_relaxed);
    }
}

void Game_Loader::run()
{
    try {
        body();
    } catch (const kive::base_error& e) {
        append_error_record(log_file_.c_str(), e);
    } catch (const std::exception& e) {
        // Not an engine fault, but it must not take the process down either:
        // the game goes on to the main scene with what was loaded.
        append_error_record(log_file_.c_str(), "", 0, e.what());
    }
    finished_.store(true, std::memory_order_release);
}
