// The music a player hears: each weather roll starts the song of its weather
// (the act's own song when clear, "Rain" or "Snow" otherwise) through the
// application's music manager, and an act change (102) stops it.
#include "scene_fixture.h"

#include "KiveRoot.h"
#include "KiveSound.h"

#include <cstdlib>
#include <set>
#include <string>

namespace scene_test {
namespace {

class Music : public Scene_Test {
protected:
    static kive::Music* track(const std::string& name)
    {
        kive::Music_Manager* music = app().root() ? app().root()->music_manager() : nullptr;
        return music ? static_cast<kive::Music*>(music->get_resource(name)) : nullptr;
    }
};

std::string song_of(int act, int weather)
{
    if (weather == Main_Scene::WEATHER_RAIN)
        return "Rain";
    if (weather == Main_Scene::WEATHER_SNOW)
        return "Snow";
    return "SceneBack" + std::to_string(act);
}

TEST_F(Music, EachWeatherPlaysItsSongAndAnActChangeStopsIt)
{
    std::srand(4321);
    std::set<int> weathers;
    for (std::uint8_t act : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(act));
        ASSERT_TRUE(game_scene(act));
        for (int i = 0; i < 40; ++i) {
            scene().roll_weather();
            weathers.insert(scene().weather());
            kive::Music* song = track(song_of(act, scene().weather()));
            ASSERT_NE(song, nullptr) << song_of(act, scene().weather());
            EXPECT_TRUE(song->is_playing()) << song_of(act, scene().weather());
        }

        // 102: the song of the last roll stops with the old act.
        kive::Music* last = track(song_of(act, scene().weather()));
        CMD_S_ActChange change{};
        change.cbAct = static_cast<BYTE>(act + 1);
        ASSERT_TRUE(game_message(SUB_S_ACT_CHANGE, change));
        EXPECT_FALSE(last->is_playing());
    }
    // Both acts together rolled every weather at least once.
    EXPECT_EQ(weathers.size(), 3u);
}

} // namespace
} // namespace scene_test
