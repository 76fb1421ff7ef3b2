// Info_Layer: the seat panels at the top of the main scene.
#include "layers/Info_Layer.h"

#include "channel/ClientKernel.h"
#include "core/Game_Settings.h"

#include "KiveActionAnimation.h"
#include "KiveActionComposite.h"
#include "KiveActionEase.h"
#include "KiveActionInstant.h"
#include "KiveCheck.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveLabel.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSprite.h"

#include <algorithm>

namespace {

// Panel columns, chair 0..3 (centres, scene coordinates).
constexpr float light_x[GAME_PLAYER] = {79, 206, 333, 460};
constexpr float label_x[GAME_PLAYER] = {81, 205, 333, 460};
constexpr float hammer_x[GAME_PLAYER] = {110, 237, 364, 492};
// Only the x differs by seat; the height at which coins land is set once in the constructor.
constexpr float coin_end_x[GAME_PLAYER] = {70, 200, 340, 450};

// y grows upwards in the scene, so the name at 624 stands above the gold at 610.
constexpr float light_y = 616;
constexpr float invitation_y = 660;
constexpr float name_y = 624;
constexpr float gold_y = 610;
constexpr float mole_icon_y = 664;
constexpr float hammer_y = 680;
// The place by gold in the panel's upper left corner, the "me" tag below it.
constexpr float rank_dx = -44;
constexpr float rank_y = 687;
constexpr float own_y = 664;
// The widest name a panel shows whole (the panels stand 127 apart).
constexpr float name_max_width = 112;

// Control points of the coin flight from each hole to the panels.
constexpr float coin_controls[MAX_HOLE][4] = {
    {170, 438, 110, 448}, {380, 438, 300, 448}, {620, 438, 420, 448},
    {150, 318, 130, 328}, {330, 318, 270, 328}, {560, 318, 480, 328},
    {250, 208, 190, 218}, {470, 208, 380, 218}, {670, 208, 570, 218},
};

constexpr float float_time = 0.7f;      // floating numbers and notices
constexpr float float_rise = 40.0f;
constexpr float coin_time = 0.6f;
constexpr float coin_spacing = 0.1f;    // between two coins' starts
constexpr float coin_ease_rate = 1.8f;
// One fade takes this long, so a full blink of the invitation lasts 2 s.
constexpr float blink_half_period = 1.0f;

// Grading values of Game_Settings that split the rewards.
constexpr int grade_excellent = 4;
// Both numbers go to grade_value(), which adds the six hammer entries: 4 reads table entry 10 and
// 6 reads entry 12.
constexpr int grade_perfect = 6;

// Level 2 gives "Hammer2_0"; kind 3 below gives "Mole3_10".
std::string hammer_icon_name(int level) { return "Hammer" + std::to_string(level) + "_0"; }
std::string mole_icon_name(int kind) { return "Mole" + std::to_string(kind) + "_10"; }
// The player's own face, the portrait of the head window; it fills the
// panel's round pad at its own size.
constexpr const char* own_face_name = "CharHeadBk";
// How far the watch banner's band reaches past its text.
constexpr float watch_band_pad_x = 24.0f;
constexpr float watch_band_pad_y = 6.0f;

// The label comes back without a parent. The caller must insert it into the layer, whose
// destroy_children then frees it.
kive::Label* make_label(const std::string& font, const kive::Point& position)
{
    auto* label = new kive::Label;
    label->set_font(font);
    label->set_position(position);
    return label;
}

} // namespace

// The animations are handed the address of removal_fn_, a member, so they must not outlive the
// layer.
Info_Layer::Info_Layer() : removal_fn_(this, &Info_Layer::queue_removal)
{
    for (int hole = 0; hole < MAX_HOLE; ++hole) {
        // Only the 638 lasts: show_hole_reward replaces x with the seat's own target before it
        // sends off any coin.
        coin_paths_[hole].end_point = kive::Point(72, 638);
        coin_paths_[hole].first_control = kive::Point(coin_controls[hole][0], coin_controls[hole][1]);
        coin_paths_[hole].second_control = kive::Point(coin_controls[hole][2], coin_controls[hole][3]);
    }
}

// The children must go here, in the destructor's body, while removal_fn_ and the queue still
// exist; members are destroyed before the base class gets its turn.
Info_Layer::~Info_Layer() { destroy_children(); }

bool Info_Layer::initialise()
{
    Layer::initialise();
    // A second initialise starts from an empty layer, so panels are never doubled. It also drops a
    // watch banner set earlier, which then has to be set again.
    destroy_children();

    // This pointer doubles as the sign that the panels exist: show_hole_reward does nothing
    // without it, and panel_top measures it.
    background_ = new kive::Sprite("InfoBack");
    background_->set_position(kive::Point(270, 650));
    insert_child(background_, -1);

    // Children are appended kind by kind, not seat by seat; merging these loops would change the
    // order of the child list.
    for (int c = 0; c < GAME_PLAYER; ++c) {
        invitations_[c] = new kive::Sprite("JoinIn");
        invitations_[c]->set_position(kive::Point(light_x[c], invitation_y));
        // Hidden until set_seat_name reports the seat, so an empty chair does not invite anyone
        // before its state is known.
        invitations_[c]->set_visible(false);
        insert_child(invitations_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        seat_lights_[c] = new kive::Sprite("UserLight");
        seat_lights_[c]->set_position(kive::Point(light_x[c], light_y));
        seat_lights_[c]->set_visible(false);
        insert_child(seat_lights_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        name_labels_[c] = make_label("simsun1", kive::Point(label_x[c], name_y));
        name_labels_[c]->set_hot(kive::Point(0.5f, 0.5f));
        // A packed colour never comes out transparent: this is opaque black.
        name_labels_[c]->set_color(kive::Color(0u));
        insert_child(name_labels_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        gold_labels_[c] = make_label("GoldInfo", kive::Point(label_x[c], gold_y));
        gold_labels_[c]->set_hot(kive::Point(0.5f, 0.5f));
        gold_labels_[c]->set_color(kive::Color(241, 236, 178, 255));
        insert_child(gold_labels_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        // Starts without a picture. The scale set here lasts only until show_mole_icon or
        // show_panel_reward puts a picture in with a scale of its own.
        mole_icons_[c] = new kive::Sprite;
        mole_icons_[c]->set_scale(c == 0 ? kive::Size(0.5f, 0.5f) : kive::Size(0.6f, 0.6f));
        mole_icons_[c]->set_position(kive::Point(label_x[c], mole_icon_y));
        insert_child(mole_icons_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        hammer_icons_[c] = new kive::Sprite;
        hammer_icons_[c]->set_scale(kive::Size(0.3f, 0.3f));
        hammer_icons_[c]->set_position(kive::Point(hammer_x[c], hammer_y));
        insert_child(hammer_icons_[c], -1);
    }
    for (int c = 0; c < GAME_PLAYER; ++c) {
        rank_marks_[c] = new kive::Sprite("SeatRank1");
        rank_marks_[c]->set_position(kive::Point(light_x[c] + rank_dx, rank_y));
        rank_marks_[c]->set_visible(false);
        insert_child(rank_marks_[c], -1);
        own_marks_[c] = new kive::Sprite("SeatOwn");
        own_marks_[c]->set_position(kive::Point(light_x[c] + rank_dx, own_y));
        own_marks_[c]->set_visible(false);
        insert_child(own_marks_[c], -1);
        // Gold, name and icon state are reset with the sprites; otherwise a rebuilt layer would
        // rank seats by the values of the last round of panels.
        seat_golds_[c] = SEAT_GOLD_NONE;
        seat_named_[c] = false;
        icon_shows_mole_[c] = false;
    }
    return true;
}

void Info_Layer::cleanup()
{
    destroy_children();
    Layer::cleanup();
}

void Info_Layer::destroy_children()
{
    // The layer owns everything it appended; nodes leave their parent when
    // deleted.
    removal_queue_.clear();
    // The slots point at labels that are also children, so they are only forgotten here; the loop
    // below does the deleting.
    for (kive::Label*& slot : panel_numbers_)
        slot = nullptr;
    for (kive::Label*& slot : hole_numbers_)
        slot = nullptr;
    // The list shrinks with each deletion, so index 0 is the next child every time; a counting
    // loop would skip every other one.
    while (get_child_count() > 0)
        delete get_child(0);
    // The seat setters test these pointers, so calls that arrive after cleanup return without
    // touching deleted sprites.
    background_ = nullptr;
    watch_banner_ = nullptr;
    watch_band_ = nullptr;
    for (int c = 0; c < GAME_PLAYER; ++c) {
        hammer_icons_[c] = nullptr;
        mole_icons_[c] = nullptr;
        seat_lights_[c] = nullptr;
        invitations_[c] = nullptr;
        name_labels_[c] = nullptr;
        gold_labels_[c] = nullptr;
        rank_marks_[c] = nullptr;
        own_marks_[c] = nullptr;
    }
}

void Info_Layer::update(float time, float delta)
{
    // Nodes whose animation ended in an earlier frame go first: an ending
    // animation runs its removal callback in the same step, so a node queued
    // during this frame's update is still drawn once where its move ends and
    // destroyed in the next frame, never inside the callback.
    if (!removal_queue_.empty()) {
        std::vector<kive::Node*> finished;
        // The loop works on a local list, so a node queued while it runs waits for the next frame
        // instead of changing the vector being walked.
        finished.swap(removal_queue_);
        for (kive::Node* node : finished) {
            remove_child(node);
            delete node;
        }
    }
    Layer::update(time, delta);
}

void Info_Layer::draw() { Layer::draw(); }

// Reached in two ways: as the last action of a floating number, notice or coin, and directly from
// float_gold_number when a new number displaces an old one. It only queues the node; update
// deletes it.
bool Info_Layer::queue_removal(kive::Node* node, unsigned)
{
    // A slot must not keep pointing at a label about to be deleted, or the next reward at that
    // place would use it.
    for (kive::Label*& slot : panel_numbers_)
        if (slot == node)
            slot = nullptr;
    for (kive::Label*& slot : hole_numbers_)
        if (slot == node)
            slot = nullptr;
    // A node queued twice would be deleted twice, hence the search.
    if (node && std::find(removal_queue_.begin(), removal_queue_.end(), node) == removal_queue_.end())
        removal_queue_.push_back(node);
    return true;
}

bool Info_Layer::valid_chair(std::uint16_t chair_id)
{
    // The id is unsigned, so the upper bound is enough to make it a valid index into the seat
    // arrays. A failed check is also reported, unlike the quiet range tests of the getters.
    return KIVE_CHECK(chair_id < GAME_PLAYER, "InfoLayer");
}

// An empty name means a free seat: its light goes out and the invitation blinks. Gold already
// stored for the seat stays, but seat_rank skips seats without a name.
void Info_Layer::set_seat_name(std::uint16_t chair_id, const std::string& name)
{
    if (!valid_chair(chair_id) || !invitations_[chair_id])
        return;
    kive::Sprite* invitation = invitations_[chair_id];
    kive::Sprite* light = seat_lights_[chair_id];
    // Ends the endless blink. Without this a named seat would keep fading its hidden invitation,
    // and a second empty name would run two blinks at once.
    invitation->remove_all_action();
    if (name.empty()) {
        light->set_visible(false);
        invitation->set_visible(true);
        invitation->run_action(new kive::Action_Repeat_Forever(new kive::Action_Sequence(
            new kive::Action_Fade_Out(blink_half_period), new kive::Action_Fade_In(blink_half_period),
            nullptr)));
    } else {
        invitation->set_visible(false);
        // Left half-faded by the blinking; opaque again for the next time.
        invitation->set_color(kive::Color(255, 255, 255, 255));
        // Own seat only. The choice is made when the name is set, so a later change of the local
        // chair shows at the next call.
        light->set_visible(chair_id == local_chair());
    }
    name_labels_[chair_id]->set_text(name);
    // Must follow set_text, because fit_name judges the width of the label as it stands.
    fit_name(name_labels_[chair_id], name);
    // Stored before update_seat_marks, which reads it for both the rank and the "me" tag.
    seat_named_[chair_id] = !name.empty();
    update_seat_marks();
}

// A name wider than its panel loses whole characters from its end and
// shows "..." instead, so it never runs into the next seat.
void Info_Layer::fit_name(kive::Label* label, const std::string& name)
{
    if (label->get_size().width <= name_max_width)
        return;
    // The dots count towards the width, so the text is measured again after each character
    // removed. If not even one character fits, the label ends up as "..." alone.
    std::string kept = name;
    while (!kept.empty()) {
        // One whole character: its tail bytes, then the byte that leads it.
        unsigned char last;
        // In UTF-8 the tail bytes have the form 10xxxxxx. For a character stored as E6 98 8E, the
        // loop drops 8E and 98, which match, then E6, which does not, and stops.
        do {
            last = static_cast<unsigned char>(kept.back());
            kept.pop_back();
        } while (!kept.empty() && (last & 0xC0) == 0x80);
        label->set_text(kept + "...");
        if (label->get_size().width <= name_max_width)
            return;
    }
}

void Info_Layer::set_seat_gold(std::uint16_t chair_id, std::int64_t gold)
{
    if (!valid_chair(chair_id) || !gold_labels_[chair_id])
        return;
    // A seat with no known gold shows an empty label and, through seat_golds_, takes no part in
    // the ranking.
    gold_labels_[chair_id]->set_text(gold == SEAT_GOLD_NONE ? std::string() : std::to_string(gold));
    seat_golds_[chair_id] = gold;
    update_seat_marks();
}

void Info_Layer::update_seat_marks()
{
    // The marks are created and cleared together, so the first one answers for all of them.
    if (!rank_marks_[0])
        return;
    // A watcher sees the watched chair's view, but that chair is not him:
    // the "me" tag stays off.
    const std::uint16_t own = watching() ? INVALID_CHAIR : local_chair();
    // All seats are redone, since a change in one seat's gold or name can move the rank of the
    // others.
    for (int c = 0; c < GAME_PLAYER; ++c) {
        const int rank = seat_rank(c);
        rank_marks_[c]->set_visible(rank > 0);
        // Rank 0 means no place and has no picture, so the hidden mark keeps its old one.
        if (rank > 0)
            rank_marks_[c]->set_resource("SeatRank" + std::to_string(rank));
        own_marks_[c]->set_visible(c == own && seat_named_[c]);
    }
}

// The rank is one more than the number of named seats with strictly more gold, so equal seats
// share a place: 500, 300, 300 and 100 give 1, 2, 2 and 4. A result of 0 means the seat is not
// ranked.
int Info_Layer::seat_rank(int chair) const
{
    if (chair < 0 || chair >= GAME_PLAYER || seat_golds_[chair] == SEAT_GOLD_NONE || !seat_named_[chair])
        return 0;
    int rank = 1;
    for (int c = 0; c < GAME_PLAYER; ++c)
        if (c != chair && seat_named_[c] && seat_golds_[c] != SEAT_GOLD_NONE && seat_golds_[c] > seat_golds_[chair])
            ++rank;
    return rank;
}

void Info_Layer::set_seat_hammer(std::uint16_t chair_id, std::uint8_t level)
{
    if (!valid_chair(chair_id) || !hammer_icons_[chair_id])
        return;
    kive::Sprite* icon = hammer_icons_[chair_id];
    // Has to come before the range check: this value stands for no hammer and should hide the
    // icon, neither reported nor turned into a picture name.
    if (level == HAMMER_LEVEL_NONE) {
        icon->set_visible(false);
        return;
    }
    // A level out of range is reported and leaves the icon as it was.
    if (!KIVE_CHECK(level < MAX_HAMMER_LEVEL, "InfoLayer"))
        return;
    icon->set_resource(hammer_icon_name(level));
    icon->set_visible(true);
}

void Info_Layer::show_mole_icon(std::uint16_t chair_id, bool shown)
{
    if (!valid_chair(chair_id) || !mole_icons_[chair_id])
        return;
    kive::Sprite* icon = mole_icons_[chair_id];
    // Hiding the icon forgets the mole, so the next time the player's own icon is shown it begins
    // with the face again. While a mole picture is up, repeated calls to show the icon leave it in
    // place.
    if (!shown)
        icon_shows_mole_[chair_id] = false;
    else if (chair_id == local_chair() && !watching() && !icon_shows_mole_[chair_id]) {
        icon->set_scale(kive::Size(1.0f, 1.0f));
        icon->set_resource(own_face_name);
    }
    icon->set_visible(shown);
}

void Info_Layer::show_hole_reward(std::uint16_t chair_id, std::int32_t gold, std::int32_t hole,
                                  std::int32_t, std::uint8_t level)
{
    // Rewards of other seats are ordinary here, so they are passed over without a report. The
    // range test is needed beside the comparison: without a kernel local_chair() is INVALID_CHAIR,
    // and an equal chair_id would otherwise go on to index coin_end_x.
    if (chair_id >= GAME_PLAYER || chair_id != local_chair() || gold <= 0 || !background_)
        return;
    if (!KIVE_CHECK(hole >= 0 && hole < MAX_HOLE, "InfoLayer"))
        return;

    const kive::Point start = reward_origin(hole) + kive::Point(0, 50);
    // The number starts 50 above the mole's position and ends 90 above it.
    float_gold_number(start, gold, hole_numbers_[hole], float_rise, kive::Point());

    // Graded by how many strikes of that hammer the reward is worth; an
    // unpriced hammer has no such measure, so it earns no grading and no coins.
    const Game_Settings* settings = Game_Settings::singleton();
    // Without settings the cost is 0 and the method returns below, so settings is known to be
    // non-null wherever it is used after that.
    const std::int32_t cost = settings ? settings->hammer_cost(level) : 0;
    if (cost <= 0)
        return;
    // Both values are positive here, so the casts keep them. The division rounds down: 250 gold
    // with a hammer costing 20 gives 12.
    const std::uint32_t multiple = static_cast<std::uint32_t>(gold) / static_cast<std::uint32_t>(cost);
    // Signed and wider on purpose: grading values may be negative in the settings, and comparing
    // them with an unsigned multiple would turn them into huge numbers.
    const std::int64_t m = multiple;
    // Tested first, so the higher grade wins. A grading value missing from the settings is 0,
    // which makes any reward perfect.
    if (m >= settings->grade_value(grade_perfect))
        play_grading_sound("ScorePerfect");
    else if (m < settings->grade_value(grade_excellent))
        play_grading_sound("ScoreNormal");
    else
        play_grading_sound("ScoreExcellent");

    coin_paths_[hole].end_point.x = coin_end_x[chair_id];

    // Silver coins stand for the units of the multiple and golden ones for its tens: 37 gives 7
    // silver and 3 golden. The cap takes away golden coins only, and a multiple of 0 sends none.
    const int silver = static_cast<int>(multiple % 10);
    const int golden = static_cast<int>(std::min<std::uint32_t>(multiple / 10, max_reward_coins - silver));
    for (int i = 0; i < silver; ++i)
        fly_coin(start, hole, i * coin_spacing, "CoinSilver");
    // The golden coins follow the silver ones: with 7 silver, leaving at 0.0 to 0.6 s, the first
    // golden coin leaves at 0.7 s.
    for (int j = 0; j < golden; ++j)
        fly_coin(start, hole, j * coin_spacing + silver * coin_spacing, "CoinGold");
}

// Serves any seat, where show_hole_reward serves only the local one. Number and picture are
// independent: a strike without gold can still change the icon, and an unknown kind leaves the old
// picture. Visibility is left to show_mole_icon.
void Info_Layer::show_panel_reward(std::uint16_t chair_id, std::int32_t gold, std::int32_t,
                                   std::int32_t kind, std::uint8_t)
{
    if (!valid_chair(chair_id) || !mole_icons_[chair_id])
        return;
    kive::Sprite* icon = mole_icons_[chair_id];
    if (gold >= 1) {
        // Centred on the icon, and rising no higher than the panel's upper
        // edge: above it the window frame would cut the number.
        const kive::Point from = icon->get_position();
        // Half the number's height is taken off because it is centred on its position. With a
        // panel top at 700, the icon at 664 and a number 20 high, 26 remain, so it rises 26
        // instead of 40.
        const float room = panel_top() - from.y - number_height() / 2.0f;
        // Negative room counts as 0, so the number then stays in place for its time instead of
        // sinking.
        const float rise = std::max(0.0f, std::min(float_rise, room));
        float_gold_number(from, gold, panel_numbers_[chair_id], rise, kive::Point(0.5f, 0.5f));
    }
    if (kind >= 0 && kind < MAX_MOLE_KIND) {
        icon->set_scale(kind <= 2 ? kive::Size(0.7f, 0.7f) : kive::Size(0.5f, 0.5f));
        icon->set_resource(mole_icon_name(kind));
        // Keeps show_mole_icon from putting the player's face back over the mole.
        icon_shows_mole_[chair_id] = true;
    }
}

// No member remembers this label; the last action of its sequence queues it for removal once it
// has risen from 200 to 300.
void Info_Layer::show_auto_play_notice(bool on)
{
    kive::Label* notice = make_label("msyhbd2", kive::Point(512, 200));
    notice->set_hot(kive::Point(0.5f, 0.5f));
    insert_child(notice, -1);
    notice->set_text(on ? "开始自动攻击" : "停止自动攻击");
    notice->run_action(new kive::Action_Sequence(new kive::Action_Move_To(float_time, kive::Point(512, 300)),
                                                 new kive::Action_Func(&removal_fn_, 0), nullptr));
}

void Info_Layer::set_watch_banner(const std::string& text)
{
    // The band and the label are built at the first text that is not empty and then kept: a later
    // empty text only hides them.
    if (!watch_banner_) {
        if (text.empty())
            return;
        // Over the field, just below the seat panels and the rage bar, on
        // the system text's shaded band: the pale letters stay readable
        // over clouds, snow and sand.
        watch_band_ = new kive::Sprite("BonusBand");
        watch_band_->set_hot(kive::Point(0.5f, 0.5f));
        watch_band_->set_position(kive::Point(512, 585));
        insert_child(watch_band_, -1);
        watch_banner_ = make_label("msyhbd2", kive::Point(512, 585));
        watch_banner_->set_hot(kive::Point(0.5f, 0.5f));
        insert_child(watch_banner_, -1);
    }
    // The text goes in before the size is read, since the band is fitted to it.
    watch_banner_->set_text(text);
    watch_banner_->set_visible(!text.empty());
    const kive::Size& size = watch_banner_->get_size();
    const kive::Size& band = watch_band_->get_size();
    // Guards the divisions against a band without a size. Padding counts on both sides: a text 200
    // wide over a band 100 wide gives (200 + 48) / 100 = 2.48.
    if (band.width > 0 && band.height > 0)
        watch_band_->set_scale(kive::Size((size.width + 2 * watch_band_pad_x) / band.width,
                                          (size.height + 2 * watch_band_pad_y) / band.height));
    watch_band_->set_visible(!text.empty() && size.width > 0);
}

// One number floats at a place (a panel, a hole) at a time: a new reward
// there takes the old number's place at once, so two rewards arriving close
// together never print over each other.
void Info_Layer::float_gold_number(const kive::Point& from, std::int32_t gold, kive::Label*& slot, float rise,
                                   const kive::Point& hot)
{
    if (slot) {
        // Stops the old number's own removal callback. Since it stays a child until the next
        // update, it is hidden as well, or it would be drawn once more under the new one.
        slot->remove_all_action();
        slot->set_visible(false);
        queue_removal(slot, 0);
    }
    kive::Label* number = make_label("MoleGoldNumber", from);
    number->set_hot(hot);
    insert_child(number, -1);
    number->set_text("+" + std::to_string(gold));
    number->run_action(new kive::Action_Sequence(
        new kive::Action_Move_To(float_time, from + kive::Point(0, rise)),
        new kive::Action_Func(&removal_fn_, 0), nullptr));
    // The slot refers to the caller's array element, which is where queue_removal finds and clears
    // this label when its flight ends.
    slot = number;
}

// The hot spot is a fraction of the height counted from the bottom: at y 650 with hot 0.5 and a
// scaled height of 100, the top is 700. Without a background the result is 0, which leaves no room
// to rise.
float Info_Layer::panel_top() const
{
    if (!background_)
        return 0.0f;
    const float height = background_->get_size().height * background_->get_scale().height;
    return background_->get_position().y + (1.0f - background_->get_hot().y) * height;
}

float Info_Layer::number_height() const
{
    kive::Font_Manager* fonts = kive::Font_Manager::singleton();
    // Must name the same font as float_gold_number. If it is not loaded or is of another type, the
    // height counts as 0 and the limit on the rise ignores it.
    auto* font = fonts ? dynamic_cast<kive::Font*>(fonts->get_resource("MoleGoldNumber")) : nullptr;
    return font ? static_cast<float>(font->get_height()) : 0.0f;
}

void Info_Layer::fly_coin(const kive::Point& from, int hole, float delay, const char* animation)
{
    // Two actions run side by side: the flight, which ends by queueing the coin for removal, and
    // the spinning picture, which never ends and goes only when the coin is deleted.
    auto* coin = new kive::Sprite;
    // The path holds just two control points and an end, so the flight starts from this position.
    coin->set_position(from);
    coin->set_visible(false);
    insert_child(coin, -1);
    coin->run_action(new kive::Action_Sequence(
        new kive::Action_Delay(delay), new kive::Action_Show,
        new kive::Action_Ease_In(new kive::Action_Bezier_To(coin_time, coin_paths_[hole]), coin_ease_rate),
        new kive::Action_Func(&removal_fn_, 0), nullptr));
    coin->run_action(new kive::Action_Repeat_Forever(new kive::Action_Animation(animation, false)));
}

std::uint16_t Info_Layer::local_chair() const
{
    // Without a kernel no seat counts as the player's own.
    return kernel_ ? kernel_->own_chair() : INVALID_CHAIR;
}

bool Info_Layer::watching() const { return kernel_ && kernel_->is_lookon(); }

kive::Point Info_Layer::reward_origin(int hole) const
{
    // The positions come from a callback; until one is set, rewards start from the scene's origin.
    return mole_positions_ ? mole_positions_(hole) : kive::Point(0, 0);
}

void Info_Layer::play_grading_sound(const std::string& name)
{
    play_layer_sound(sound_player_, name);
}

// This getter and those that follow return null for a chair out of range, and also before
// initialise and after cleanup, so callers must test the result.
kive::Sprite* Info_Layer::hammer_icon(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? hammer_icons_[chair] : nullptr;
}

kive::Sprite* Info_Layer::mole_icon(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? mole_icons_[chair] : nullptr;
}

kive::Sprite* Info_Layer::seat_light(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? seat_lights_[chair] : nullptr;
}

kive::Sprite* Info_Layer::invitation(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? invitations_[chair] : nullptr;
}

kive::Label* Info_Layer::name_label(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? name_labels_[chair] : nullptr;
}

kive::Label* Info_Layer::gold_label(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? gold_labels_[chair] : nullptr;
}

kive::Sprite* Info_Layer::rank_mark(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? rank_marks_[chair] : nullptr;
}

kive::Sprite* Info_Layer::own_mark(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER ? own_marks_[chair] : nullptr;
}

const kive::Bezier_Config& Info_Layer::coin_path(int hole) const
{
    // A reference has to name some path, so a hole out of range gets that of hole 0.
    return coin_paths_[hole >= 0 && hole < MAX_HOLE ? hole : 0];
}

float Info_Layer::coin_target_x(int chair)
{
    return chair >= 0 && chair < GAME_PLAYER ? coin_end_x[chair] : coin_end_x[0];
}
