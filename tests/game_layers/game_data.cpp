// The game's real data tree loaded into a real engine on the offscreen driver,
// a hall channel whose sends and local chair the tests control, and a few
// helpers to step layers through time.
#include "game_data.h"

#include "KiveNode.h"
#include "KiveResourceLoad.h"
#include "KiveSound.h"
#include "RenderModules/KiveRenderSystemGl.h"

bool Recording_Kernel::send_socket_data(WORD main, WORD sub, const void* data, WORD size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sent.push_back({main, sub, std::vector<std::uint8_t>(bytes, bytes + size)});
    return true;
}

void Game_Data::SetUp()
{
    root_ = std::make_unique<kive::Root>("./thumpit/Config/Kive.cfg");
    root_->restore_config();
    root_->initialise("layers test");
    render_ = dynamic_cast<kive::Render_System_Gl*>(root_->render_system());
    ASSERT_NE(render_, nullptr);
    for (const char* list : {"./thumpit/resload/Common.res", "./thumpit/resload/Game.res"})
        ASSERT_TRUE(kive::Resource_Load::singleton()->load_pack_list(list, &created_)) << list;
    for (kive::Resource* r : created_)
        r->load();
    kive::Resource_Load::singleton()->check_all_loaded();
    settings_ = std::make_unique<Game_Settings>();
    settings_->read_file(GAME_SETTINGS_FILE);
}

void Game_Data::TearDown()
{
    settings_.reset();
    if (!root_)
        return;
    kive::Resource_Load::singleton()->destroy_all_resource();
    root_->sound_manager()->destroy_all_resource();
    root_->music_manager()->destroy_all_resource();
    root_.reset();
}

void Game_Data::run_for(kive::Node& node, float seconds, float delta)
{
    const int frames = static_cast<int>(seconds / delta + 0.5f);
    for (int i = 0; i < frames; ++i) {
        now_ += delta;
        node.update(now_, delta);
    }
}
