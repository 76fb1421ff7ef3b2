// UI_Handler: the game's user interface.
#include "ui/UI_Handler.h"

#include "CMD_Game.h"
#include "channel/ClientKernel.h"
#include "channel/GbkText.h"
#include "core/Game_Logger.h"
#include "core/Game_Settings.h"

#include "KiveActionComposite.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveError.h"
#include "KiveIni.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSpriteResource.h"
#include "KiveUIBuilder.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetCheckbox.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetSlider.h"
#include "KiveWidgetWindow.h"
#include "Platform/KiveShell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Texts the handler shows.
constexpr const char* TEXT_NOT_OPEN = "暂时未开放!";
// Told when a web page cannot be opened (no address, no browser).
constexpr const char* TEXT_PAGE_FAILED = "无法打开网页!";
constexpr const char* TEXT_LACK_GOLD = "金币不足请充值!";
constexpr const char* MAP_NAMES[] = {"潘帕斯", "喜马拉雅", "毛里求斯", "卡哈马卡"};

// The banner runs along this line, entering at the right edge of the screen.
constexpr int BANNER_Y = 200;
// The shaded band under the banner and how far it reaches past the text.
constexpr const char* BANNER_BAND = "BonusBand";
constexpr float BANNER_BAND_PAD_X = 18.0f;
constexpr float BANNER_BAND_PAD_Y = 5.0f;
constexpr int BANNER_ENTRY_X = 1024;
// Seconds the banner takes per unit of its way.
constexpr float BANNER_SECONDS_PER_UNIT = 0.005859375f;

constexpr float VOLUME_STEP = 0.1f;

// A configured volume inside 0..1; what is not a number plays at full volume,
// the engine's default.
float unit_volume(float volume)
{
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

// Stepped volumes are kept to thousandths, so that ten steps down from 1 end
// at exactly 0 (silence) instead of a rounding residue.
float stepped_volume(float volume, float step)
{
    return std::clamp(std::round((volume + step) * 1000.0f) / 1000.0f, 0.0f, 1.0f);
}

// A name longer than this many bytes is cut and ends in "...".
constexpr std::size_t NAME_MAX_BYTES = 10;

constexpr const char* HAMMER_BUTTON_PREFIX = "ToolBar/HammerBtn";
constexpr int HAMMER_BUTTONS = 6;

kive::Widget_Manager& widgets()
{
    kive::Widget_Manager* manager = kive::Widget_Manager::singleton();
    if (!manager)
        KIVE_THROW(kive::ui_error, "UI_Handler: no widget manager");
    return *manager;
}

kive::Widget* widget(const std::string& name)
{
    return widgets().get_widget(name);
}

// The named widget as the kind the handler drives it as; a file that gives
// the name another kind is refused.
template <typename Kind>
Kind* widget_as(const std::string& name, const char* kind)
{
    Kind* typed = dynamic_cast<Kind*>(widget(name));
    if (!typed)
        KIVE_THROW(kive::ui_error, name + " widget is not a " + kind + ".");
    return typed;
}

const std::string& arg(const Game_Event* event, std::size_t index)
{
    static const std::string none;
    return event && index < event->args.size() ? event->args[index] : none;
}

int int_arg(const Game_Event* event, std::size_t index)
{
    return std::atoi(arg(event, index).c_str());
}

// The hall's name is GBK, its length counted in GBK bytes: ten bytes are
// five Chinese characters. A longer name keeps eight bytes, or nine when a
// double-byte character starts at byte 7, and ends in "..."; the cut walks
// whole characters, so none is ever split. Converted to the screen's text
// after the cut.
std::string short_name(const std::string& gbk_name)
{
    if (gbk_name.size() <= NAME_MAX_BYTES)
        return gbk_to_utf8(gbk_name.c_str(), gbk_name.size());
    std::size_t keep = 0;
    while (keep < 8)
        keep += static_cast<unsigned char>(gbk_name[keep]) >= 0x81 ? 2 : 1;
    return gbk_to_utf8(gbk_name.c_str(), keep) + "...";
}

// The level of a tool-bar hammer button by its name, -1 for any other name.
int hammer_button_level(const std::string& name)
{
    const std::size_t prefix = std::strlen(HAMMER_BUTTON_PREFIX);
    if (name.size() != prefix + 1 || name.compare(0, prefix, HAMMER_BUTTON_PREFIX) != 0)
        return -1;
    const int level = name.back() - '0';
    return level >= 0 && level < HAMMER_BUTTONS ? level : -1;
}

bool sprite_defined(const std::string& name)
{
    kive::Sprite_Resource_Manager* sprites = kive::Sprite_Resource_Manager::singleton();
    return sprites && sprites->get_resource(name);
}

void log_error(const std::string& text)
{
    if (Game_Logger* log = Game_Logger::singleton())
        log->WriteErrorLogger("%s", text.c_str());
}

// Every widget the handler drives, with the kind it needs (null: any).
struct Required_Widget {
    const char* name;
    const char* kind;
};

constexpr Required_Widget REQUIRED_WIDGETS[] = {
    {"MainFrame", "Window"},
    {"Caption", nullptr},
    {"LeaderboardBtn", nullptr},
    {"SigninGiftBtn", nullptr},
    {"OnlineGiftBtn", nullptr},
    {"RechargeGiftBtn", nullptr},
    {"LoginWin/SigninBtn", nullptr},
    {"CloseBtn", nullptr},
    {"MaxBtn", nullptr},
    {"MinBtn", nullptr},
    {"ToolBar", nullptr},
    {"ToolBar/HammerBtn0", nullptr},
    {"ToolBar/HammerBtn1", nullptr},
    {"ToolBar/HammerBtn2", nullptr},
    {"ToolBar/HammerBtn3", nullptr},
    {"ToolBar/HammerBtn4", nullptr},
    {"ToolBar/HammerBtn5", nullptr},
    {"SettingBtn", nullptr},
    {"SettingWin", nullptr},
    {"SettingWin/OkBtn", nullptr},
    {"SettingWin/CloseBtn", nullptr},
    {"SettingWin/BackMusicCheck", "Checkbox"},
    {"SettingWin/GameSoundCheck", "Checkbox"},
    {"SettingWin/BackMusicSlider", "Slider"},
    {"SettingWin/GameSoundSlider", "Slider"},
    {"SettingWin/BackMusicLeftBtn", nullptr},
    {"SettingWin/BackMusicRightBtn", nullptr},
    {"SettingWin/GameSoundLeftBtn", nullptr},
    {"SettingWin/GameSoundRightBtn", nullptr},
    {"AutoPlayBtn", nullptr},
    {"SytemInfo", nullptr},
    {"SytemInfo/Info", nullptr},
    {"SytemInfo/OkBtn", nullptr},
    {"SytemInfoNoButton", nullptr},
    {"GameNetClose", nullptr},
    {"GameNetClose/Info", nullptr},
    {"GameNetClose/OkBtn", nullptr},
    {"LackGoldWin", nullptr},
    {"LackGoldWin/Text", nullptr},
    {"LackGoldWin/OkBtn", nullptr},
    {"LackGoldWin/RechargeBtn", nullptr},
    {"ExpWin", nullptr},
    {"ExpWin/Progress", "Progress"},
    {"InfoWin", nullptr},
    {"MapChagerBtn", nullptr},
    {"MiniMapWin", nullptr},
    {"MiniMapWin/MapName", nullptr},
    {"MiniMapWin/MiniMap", "Window"},
    {"MiniMapWin/WeatherImage", "Window"},
    {"GmWin/CommondText", nullptr},
    {"CharHeadWin/CharName", nullptr},
    {"BonusText", nullptr},
};

void check_required_widgets()
{
    for (const Required_Widget& required : REQUIRED_WIDGETS) {
        const std::string name = required.name;
        kive::Widget* found = widget(name);
        if (!required.kind)
            continue;
        const std::string kind = required.kind;
        const bool right_kind = (kind == "Window" && dynamic_cast<kive::Window*>(found)) ||
                                (kind == "Checkbox" && dynamic_cast<kive::Checkbox*>(found)) ||
                                (kind == "Slider" && dynamic_cast<kive::Slider*>(found)) ||
                                (kind == "Progress" && dynamic_cast<kive::Progress*>(found));
        if (!right_kind)
            KIVE_THROW(kive::ui_error, name + " widget is not a " + kind + ".");
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The base host: nothing to end, no channel, no auto play.

void UI_Handler::Host::quit() {}
void UI_Handler::Host::window_closed() {}
void UI_Handler::Host::toggle_maximise() {}
void UI_Handler::Host::minimise() {}
CClientKernel* UI_Handler::Host::client_kernel() { return nullptr; }
bool UI_Handler::Host::is_auto_play() { return false; }
void UI_Handler::Host::set_auto_play(bool) {}

bool UI_Handler::Host::open_page(const std::string& url)
{
    return kive::platform::shell_open(url.c_str());
}

// ---------------------------------------------------------------------------

UI_Handler::UI_Handler() : banner_end_(this, &UI_Handler::on_banner_end) {}

UI_Handler::~UI_Handler() = default;

void UI_Handler::update(float)
{
    place_banner_band();
    update_hammer_tip();
}

namespace {

// The hammers' names, by level.
constexpr const char* HAMMER_NAMES[HAMMER_BUTTONS] = {"木槌", "红锤", "铁锤", "金锤", "冰晶锤", "星光锤"};
constexpr const char* HAMMER_TIP = "HammerTip";
constexpr const char* HAMMER_TIP_TEXT = "HammerTip/Text";
// The tip stands above the tool bar, over the button it tells of.
constexpr float HAMMER_TIP_Y = 124.0f;

} // namespace

// What a hammer costs: its name and key, the gold of one strike, and for
// the moles of one strike and of two what finishing one takes.
std::string UI_Handler::hammer_tip_text(int level)
{
    if (level < 0 || level >= HAMMER_BUTTONS)
        return std::string();
    const Game_Settings* settings = Game_Settings::singleton();
    const std::int64_t cost = settings ? settings->hammer_cost(level) : 0;
    std::string text = std::string(HAMMER_NAMES[level]) + " (键 " + std::to_string(level + 1) + ")  每击 " +
                       std::to_string(cost) + " 金币";
    // One line per strike count, the kinds that need it named as the player
    // sees them: the plain moles and the strong ones.
    const struct {
        const char* name;
        std::uint32_t kind;
    } groups[] = {{"普通地鼠", 0}, {"强壮地鼠", MOLE_TWO_POINT_KIND}};
    for (const auto& g : groups) {
        const std::int32_t strikes = strikes_for(g.kind);
        text += "\n" + std::string(g.name) + ": " + std::to_string(strikes) + " 击, 共 " +
                std::to_string(cost * strikes) + " 金币";
    }
    return text;
}

void UI_Handler::update_hammer_tip()
{
    if (!initialised_)
        return;
    kive::Widget* tip = widgets().find_widget(HAMMER_TIP);
    if (!tip)
        return;
    kive::Widget* under = widgets().get_mouse_widget();
    const int level = under && under->is_visible() ? hammer_button_level(under->get_name()) : -1;
    if (level < 0) {
        tip->set_visible(false);
        tip_level_ = -1;
        return;
    }
    if (level == tip_level_ && tip->is_visible())
        return;
    tip_level_ = level;
    kive::Point at;
    under->get_absolute_position(at);
    tip->set_position(kive::Point(at.x, HAMMER_TIP_Y));
    if (kive::Widget* text = widgets().find_widget(HAMMER_TIP_TEXT))
        text->set_text(hammer_tip_text(level));
    show_on_top(HAMMER_TIP);
}

// The banner's pale text is hard to read on a light act (snow, sand): a
// shaded band runs under it, a little larger than the text. While the text
// scrolls the band makes the same move in the same steps; otherwise it is
// placed under the text once a frame. It is optional in the window file;
// without one the text runs bare.
kive::Point UI_Handler::banner_band_offset() const
{
    const kive::Widget* text = widgets().find_widget("BonusText");
    if (!text)
        return kive::Point();
    const kive::Point& hot = text->get_hot();
    const kive::Size& size = text->get_size();
    return kive::Point((0.5f - hot.x) * size.width, (0.5f - hot.y) * size.height);
}

void UI_Handler::place_banner_band()
{
    if (!initialised_)
        return;
    kive::Widget* band = widgets().find_widget(BANNER_BAND);
    kive::Widget* text = widgets().find_widget("BonusText");
    if (!band || !text)
        return;
    band->set_visible(text->is_visible());
    if (!text->is_visible()) {
        band->remove_all_action();
        return;
    }
    if (band->get_action_count() > 0)
        return;
    const kive::Size& size = text->get_size();
    band->set_hot(kive::Point(0.5f, 0.5f));
    band->set_size(kive::Size(size.width + 2.0f * BANNER_BAND_PAD_X, size.height + 2.0f * BANNER_BAND_PAD_Y));
    band->set_position(text->get_position() + banner_band_offset());
}

bool UI_Handler::initialise()
{
    return initialise(UI_MAIN_FILE);
}

bool UI_Handler::initialise(const std::string& ui_file)
{
    if (initialised_)
        return true;

    kive::Widget_Manager& manager = widgets();
    {
        kive::UI_Builder build(ui_file);
    }
    check_required_widgets();
    manager.set_root_widget(widget("MainFrame"));

    set_text("Caption", UI_CAPTION_TEXT);
    set_visible("LeaderboardBtn", false);
    set_visible("SigninGiftBtn", false);
    set_visible("OnlineGiftBtn", false);
    // A shown banner counts as a running text: one left visible by the file
    // would hold every bonus text in the queue for good.
    set_visible("BonusText", false);

    if (kive::Root* root = kive::Root::singleton()) {
        const kive::Config_Option* options = root->config_options();
        sound_on_ = options->sound_enable;
        music_on_ = options->music_enable;
        sound_volume_ = unit_volume(options->sound_value);
        music_volume_ = unit_volume(options->music_value);
    }
    widget_as<kive::Checkbox>("SettingWin/BackMusicCheck", "Checkbox")->set_checked(music_on_);
    widget_as<kive::Checkbox>("SettingWin/GameSoundCheck", "Checkbox")->set_checked(sound_on_);
    widget_as<kive::Slider>("SettingWin/BackMusicSlider", "Slider")->set_value(music_volume_);
    widget_as<kive::Slider>("SettingWin/GameSoundSlider", "Slider")->set_value(sound_volume_);
    apply_music_volume();
    apply_sound_volume();

    read_web_pages(GAME_SETTINGS_FILE);

    listen("NET_CLOSE", &UI_Handler::on_net_close);
    listen("SHOW_SYSTEM_INFO", &UI_Handler::on_show_system_info);
    listen("CLOSE_SYSTEM_INFO", &UI_Handler::on_close_system_info);
    listen("SHOW_SYSTEM_INFO_NO_BUTTON", &UI_Handler::on_show_system_info_no_button);
    listen("CLOSE_SYSTEM_INFO_NO_BUTTON", &UI_Handler::on_close_system_info_no_button);
    listen("PLAYER_ENTER_WORLD", &UI_Handler::on_player_enter_world);
    listen("PLAYER_LEAVE_WORLD", &UI_Handler::on_player_leave_world);
    listen("GAMEMAIN_HITMOLER_ERROR", &UI_Handler::on_hit_moler_error);
    listen("GAMEMAIN_SYSTEMMSG_COMMOND", &UI_Handler::on_system_command);
    listen("GAMEMAIN_SYSTEMMSG_BONUS", &UI_Handler::on_system_bonus);
    listen("GAMEMAIN_CHANGE_SCENE_ACT_END", &UI_Handler::on_change_scene_act_end);
    listen("UNIT_NAME", &UI_Handler::on_unit_name);
    listen("UNIT_GOLD", &UI_Handler::on_unit_gold);
    listen("UNIT_THUNDER", &UI_Handler::on_unit_thunder);

    initialised_ = true;
    return true;
}

void UI_Handler::read_web_pages(const std::string& settings_file)
{
    const kive::Ini settings(settings_file);
    home_page_ = settings.read_string("Web", "HomePage", "");
    recharge_page_ = settings.read_string("Web", "RechargePage", "");
}

void UI_Handler::listen(const char* event_name, Listener_Member member)
{
    Event_Manager* events = Event_Manager::singleton();
    if (!events)
        return;
    listeners_.push_back(std::make_unique<kive::mem_fn2_t<UI_Handler, void, const Game_Event*, unsigned>>(this, member));
    events->add_listener(event_name, listeners_.back().get(), 0);
}

// ---------------------------------------------------------------------------
// Widget notifications

void UI_Handler::on_widget_message(kive::Widget_Massage& message)
{
    if (!message.widget)
        return;
    const std::string& name = message.widget->get_name();
    if (message.event == "click")
        on_click(message.widget, name);
    else if (message.event == "valuechanged")
        on_value_changed(message.widget, name);
}

void UI_Handler::on_click(kive::Widget* sender, const std::string& name)
{
    if (name == "SytemInfo/OkBtn") {
        kive::Node* box = sender->get_parent();
        if (box) {
            box->set_visible(false);
            if (box->get_data() == 1)
                host_->quit();
        }
    } else if (name == "LoginWin/SigninBtn") {
        open_page(home_page_);
    } else if (name == "GameNetClose/OkBtn") {
        if (kive::Node* box = sender->get_parent())
            box->set_visible(false);
        host_->quit();
    } else if (name == "RechargeGiftBtn" || name == "LackGoldWin/RechargeBtn") {
        open_page(recharge_page_);
    } else if (name == "OnlineGiftBtn" || name == "SigninGiftBtn" || name == "LeaderboardBtn") {
        if (Event_Manager* events = Event_Manager::singleton())
            events->fire(SHOW_SYSTEM_INFO, TEXT_NOT_OPEN, 0);
    } else if (name == "LackGoldWin/OkBtn") {
        if (kive::Node* box = sender->get_parent())
            box->set_visible(false);
    } else if (name == "CloseBtn") {
        host_->window_closed();
    } else if (name == "MaxBtn") {
        host_->toggle_maximise();
    } else if (name == "MinBtn") {
        host_->minimise();
    } else if (hammer_button_level(name) >= 0) {
        request_hammer(hammer_button_level(name));
    } else if (name == "SettingBtn") {
        set_visible("SettingWin", true);
    } else if (name == "SettingWin/OkBtn" || name == "SettingWin/CloseBtn") {
        set_visible("SettingWin", false);
    } else if (name == "AutoPlayBtn") {
        host_->set_auto_play(!host_->is_auto_play());
    } else if (name == "SettingWin/BackMusicCheck") {
        music_on_ = widget_as<kive::Checkbox>(name, "Checkbox")->is_checked();
        apply_music_volume();
    } else if (name == "SettingWin/GameSoundCheck") {
        sound_on_ = widget_as<kive::Checkbox>(name, "Checkbox")->is_checked();
        apply_sound_volume();
    } else if (name == "SettingWin/BackMusicLeftBtn") {
        step_music_volume(-VOLUME_STEP);
    } else if (name == "SettingWin/BackMusicRightBtn") {
        step_music_volume(VOLUME_STEP);
    } else if (name == "SettingWin/GameSoundLeftBtn") {
        step_sound_volume(-VOLUME_STEP);
    } else if (name == "SettingWin/GameSoundRightBtn") {
        step_sound_volume(VOLUME_STEP);
    }
}

void UI_Handler::on_value_changed(kive::Widget*, const std::string& name)
{
    if (name == "SettingWin/GameSoundSlider") {
        sound_volume_ = widget_as<kive::Slider>(name, "Slider")->get_value();
        if (sound_on_)
            apply_sound_volume();
    } else if (name == "SettingWin/BackMusicSlider") {
        music_volume_ = widget_as<kive::Slider>(name, "Slider")->get_value();
        if (music_on_)
            apply_music_volume();
    }
}

// ---------------------------------------------------------------------------
// Sound settings

void UI_Handler::apply_music_volume()
{
    kive::Root* root = kive::Root::singleton();
    if (kive::Music_Manager* music = root ? root->music_manager() : nullptr)
        music->set_master_volume(music_on_ ? music_volume_ : 0.0f);
}

void UI_Handler::apply_sound_volume()
{
    kive::Root* root = kive::Root::singleton();
    if (kive::Sound_Manager* sounds = root ? root->sound_manager() : nullptr)
        sounds->set_master_volume(sound_on_ ? sound_volume_ : 0.0f);
}

void UI_Handler::step_music_volume(float step)
{
    music_volume_ = stepped_volume(music_volume_, step);
    widget_as<kive::Slider>("SettingWin/BackMusicSlider", "Slider")->set_value(music_volume_);
    apply_music_volume();
}

void UI_Handler::step_sound_volume(float step)
{
    sound_volume_ = stepped_volume(sound_volume_, step);
    widget_as<kive::Slider>("SettingWin/GameSoundSlider", "Slider")->set_value(sound_volume_);
    apply_sound_volume();
}

// ---------------------------------------------------------------------------
// Game events

void UI_Handler::on_net_close(const Game_Event* event, unsigned)
{
    show_on_top("GameNetClose");
    set_text("GameNetClose/Info", arg(event, 0));
    set_visible("CloseBtn", true);
    set_visible("MaxBtn", true);
    set_visible("MinBtn", true);
}

void UI_Handler::on_show_system_info(const Game_Event* event, unsigned)
{
    show_on_top("SytemInfo");
    set_text("SytemInfo/Info", arg(event, 0));
    widget("SytemInfo")->set_data(static_cast<unsigned>(int_arg(event, 1)));
}

void UI_Handler::on_close_system_info(const Game_Event*, unsigned)
{
    set_visible("SytemInfo", false);
}

void UI_Handler::on_show_system_info_no_button(const Game_Event* event, unsigned)
{
    show_on_top("SytemInfoNoButton");
    set_text("SytemInfoNoButton", arg(event, 0));
}

void UI_Handler::on_close_system_info_no_button(const Game_Event*, unsigned)
{
    set_visible("SytemInfoNoButton", false);
}

void UI_Handler::on_player_enter_world(const Game_Event*, unsigned)
{
    for (const char* name : {"ToolBar", "ExpWin", "SettingBtn", "AutoPlayBtn", "CloseBtn", "MaxBtn", "MinBtn",
                             "InfoWin", "MiniMapWin", "RechargeGiftBtn"})
        set_visible(name, true);
}

void UI_Handler::on_player_leave_world(const Game_Event*, unsigned)
{
    for (const char* name : {"ToolBar", "ExpWin", "MapChagerBtn", "MiniMapWin", "InfoWin"})
        set_visible(name, false);
}

void UI_Handler::on_hit_moler_error(const Game_Event*, unsigned)
{
    if (widget("LackGoldWin")->is_visible())
        return;
    set_visible("LackGoldWin", true);
    set_text("LackGoldWin/Text", TEXT_LACK_GOLD);
    show_on_top("LackGoldWin");
}

void UI_Handler::on_system_command(const Game_Event* event, unsigned)
{
    set_text("GmWin/CommondText", arg(event, 0));
}

void UI_Handler::on_system_bonus(const Game_Event* event, unsigned)
{
    if (widget("BonusText")->is_visible()) {
        banner_queue_.push_back(arg(event, 0));
        return;
    }
    start_banner(arg(event, 0));
}

void UI_Handler::on_change_scene_act_end(const Game_Event* event, unsigned)
{
    const int map = int_arg(event, 0);
    const bool named = map >= 0 && map < static_cast<int>(sizeof MAP_NAMES / sizeof MAP_NAMES[0]);
    set_text("MiniMapWin/MapName", named ? MAP_NAMES[map] : "");

    // A picture that is not defined keeps the one shown before: the event's
    // numbers come from the server and must not stop the game.
    char map_image[32];
    std::snprintf(map_image, sizeof map_image, "MiniMap%d", map);
    if (sprite_defined(map_image))
        widget_as<kive::Window>("MiniMapWin/MiniMap", "Window")->set_bk_image(map_image);
    else
        log_error(std::string("no mini-map picture ") + map_image);

    const std::string weather_image = "Weath" + arg(event, 1);
    if (sprite_defined(weather_image))
        widget_as<kive::Window>("MiniMapWin/WeatherImage", "Window")->set_bk_image(weather_image);
    else
        log_error("no weather picture " + weather_image);
}

void UI_Handler::on_unit_name(const Game_Event* event, unsigned)
{
    set_text("CharHeadWin/CharName", short_name(arg(event, 1)));
}

void UI_Handler::on_unit_gold(const Game_Event*, unsigned) {}

void UI_Handler::show_chosen_hammer(std::uint8_t level)
{
    if (!initialised_)
        return;
    chosen_hammer_ = level < HAMMER_BUTTONS ? level : -1;
    for (int n = 0; n < HAMMER_BUTTONS; ++n) {
        // The chosen button shows its "chosen" picture (its pushed one where
        // the data has none), hovered or not.
        const std::string base = "HammerBtn" + std::to_string(n);
        const std::string chosen = sprite_defined(base + "_C") ? base + "_C" : base + "_P";
        const std::string normal = n == chosen_hammer_ ? chosen : base + "_N";
        const std::string over = n == chosen_hammer_ ? chosen : base + "_O";
        if (!sprite_defined(normal) || !sprite_defined(over))
            continue;
        auto* button = widget_as<kive::Button>(HAMMER_BUTTON_PREFIX + std::to_string(n), "Button");
        button->set_normal_image(normal);
        button->set_over_image(over);
    }
}

void UI_Handler::request_hammer(int level)
{
    if (level < 0 || level >= HAMMER_BUTTONS)
        return;
    CMD_C_HammerLevel request{};
    request.nLevel = level;
    if (CClientKernel* kernel = host_->client_kernel())
        kernel->send_socket_data(MDM_GAME, SUB_C_HAMMER_LEVEL, &request, sizeof request);
}

void UI_Handler::show_auto_play(bool on)
{
    if (!initialised_)
        return;
    auto_play_shown_ = on;
    // Lit, hovered or not, while it runs; the pictures of its own when not.
    const std::string normal = on ? "Btn_Auto_L" : "Btn_Auto_N";
    const std::string over = on ? "Btn_Auto_L" : "Btn_Auto_O";
    if (!sprite_defined(normal) || !sprite_defined(over))
        return;
    auto* button = widget_as<kive::Button>("AutoPlayBtn", "Button");
    button->set_normal_image(normal);
    button->set_over_image(over);
}

void UI_Handler::on_unit_thunder(const Game_Event* event, unsigned)
{
    widget_as<kive::Progress>("ExpWin/Progress", "Progress")->set_value(int_arg(event, 0) / 100.0f);
}

// ---------------------------------------------------------------------------
// The banner

void UI_Handler::start_banner(const std::string& text)
{
    kive::Widget* banner = widget("BonusText");
    banner->set_text(text);
    banner->set_visible(true);
    const int width = static_cast<int>(banner->get_size().width);
    banner->set_position(kive::Point(static_cast<float>(width / 2 + BANNER_ENTRY_X), BANNER_Y));
    const float seconds = static_cast<float>(width + BANNER_ENTRY_X) * BANNER_SECONDS_PER_UNIT;
    banner->run_action(new kive::Action_Sequence(
        new kive::Action_Move_To(seconds, kive::Point(static_cast<float>(-2 * width), BANNER_Y)),
        new kive::Action_Func(&banner_end_, 0), nullptr));
    if (kive::Widget* band = widgets().find_widget(BANNER_BAND)) {
        band->remove_all_action();
        place_banner_band();
        band->run_action(new kive::Action_Move_To(
            seconds, kive::Point(static_cast<float>(-2 * width), BANNER_Y) + banner_band_offset()));
    }
}

bool UI_Handler::on_banner_end(kive::Node*, unsigned)
{
    widget("BonusText")->set_visible(false);
    place_banner_band();
    if (!banner_queue_.empty()) {
        const std::string next = banner_queue_.front();
        banner_queue_.pop_front();
        start_banner(next);
    }
    return true;
}

// ---------------------------------------------------------------------------

void UI_Handler::show_on_top(const std::string& name)
{
    kive::Widget* shown = widget(name);
    shown->set_visible(true);
    // Boxes are children of the main frame; bringing one up among its own
    // siblings never takes it out of the tree it was built in.
    if (auto* parent = dynamic_cast<kive::Widget*>(shown->get_parent()))
        parent->move_to_top(shown);
}

void UI_Handler::set_visible(const std::string& name, bool visible)
{
    widget(name)->set_visible(visible);
}

void UI_Handler::set_text(const std::string& name, const std::string& text)
{
    widget(name)->set_text(text);
}

void UI_Handler::open_page(const std::string& url)
{
    // The player is told in the game's own box; the log keeps why.
    if (url.empty())
        log_error("no web page address in the settings");
    else if (!host_->open_page(url))
        log_error("cannot open web page " + url);
    else
        return;
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(SHOW_SYSTEM_INFO, TEXT_PAGE_FAILED, 0);
}
