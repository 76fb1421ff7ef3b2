// Game_Files: the names the game starts from (pack lists, the engine
// configuration, the window title and the cursor), shared by the
// application and the parts that need one of them.
#pragma once

inline constexpr const char* COMMON_PACK_LIST = "./thumpit/resload/Common.res";
inline constexpr const char* GAME_PACK_LIST = "./thumpit/resload/Game.res";
inline constexpr const char* GAME_CONFIG_FILE = "./thumpit/Config/Kive.cfg";
inline constexpr const char* GAME_TITLE = "Bonk";
inline constexpr const char* GAME_CURSOR = "Cursor";
