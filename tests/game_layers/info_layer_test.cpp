// The seat panels on the game's real data: coins and grading of the rewards
// at the hole, rewards of other chairs at their panels, the blinking
// invitation of a free seat, the own-seat light, the panel texts, and the
// temporary nodes going away after their animation.
#include "layers/Info_Layer.h"
#include "game_data.h"

#include "KiveActionAnimation.h"
#include "KiveActionComposite.h"
#include "KiveAnimationResource.h"
#include "KiveCheck.h"
#include "KiveLabel.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Fixture for the panel tests: a layer on the real game data, with chair 1 as the own chair and
// sounds recorded instead of played. Whatever stands behind the first panel_children_ children
// counts as temporary.
class Info : public Game_Data {
protected:
    void SetUp() override
    {
        Game_Data::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so without this check the layer
        // would be built on data that failed to load.
        if (HasFatalFailure())
            return;
        // The chair decides which rewards show at the hole, which seat lights up and which panel
        // gets the own marks. Tests that need another viewer change the kernel after this.
        kernel_.chair = 1;
        layer_.set_client_kernel(&kernel_);
        layer_.set_sound_player([this](const std::string& name) { sounds_.push_back(name); });
        // Each hole gets its own x, so a position tells which hole was used: hole 4 is at (104,
        // 300).
        layer_.set_mole_position_source([](int hole) { return kive::Point(100.0f + hole, 300.0f); });
        ASSERT_TRUE(layer_.initialise());
        // Taken right after initialise(), before any reward or notice, so that it counts the
        // permanent nodes alone.
        panel_children_ = layer_.get_child_count();
    }

    void TearDown() override
    {
        // The layer is a member and outlives TearDown, so it has to let go of its nodes before the
        // base destroys the resources and the engine. gtest runs TearDown after a failed SetUp
        // too, so this can also meet a layer that was never initialised.
        layer_.cleanup();
        Game_Data::TearDown();
    }

    // The nodes appended after the panel.
    std::vector<kive::Node*> temporaries() const
    {
        // Relies on the layer appending new nodes behind the panel. A node inserted further
        // forward would push a panel node into this list.
        std::vector<kive::Node*> out;
        for (int i = panel_children_; i < layer_.get_child_count(); ++i)
            out.push_back(layer_.get_child(i));
        return out;
    }

    // The coins among the temporaries with the animation each one plays.
    struct Coin {
        // Borrowed from the layer: not to be used once an update may have removed the finished
        // coin.
        kive::Sprite* sprite;
        std::string animation;
    };
    std::vector<Coin> coins() const
    {
        std::vector<Coin> out;
        for (kive::Node* node : temporaries()) {
            auto* sprite = dynamic_cast<kive::Sprite*>(node);
            if (!sprite)
                continue;
            // Stays empty for a sprite without an endlessly repeated animation; "?" marks an
            // animation action that has no resource.
            std::string name;
            // A coin can carry other actions, such as its flight, so the list is searched for the
            // repeating one that wraps an animation.
            for (int a = 0; a < sprite->get_action_count(); ++a)
                if (auto* repeat = dynamic_cast<kive::Action_Repeat_Forever*>(sprite->get_action(a)))
                    if (auto* anim = dynamic_cast<kive::Action_Animation*>(repeat->get_inner_action()))
                        name = anim->get_animation() ? anim->get_animation()->get_name() : "?";
            out.push_back({sprite, name});
        }
        return out;
    }

    // Labels come in child order, so labels()[0] is the oldest one still in the layer.
    std::vector<kive::Label*> labels() const
    {
        std::vector<kive::Label*> out;
        for (kive::Node* node : temporaries())
            if (auto* label = dynamic_cast<kive::Label*>(node))
                out.push_back(label);
        return out;
    }

    Recording_Kernel kernel_;
    Info_Layer layer_;
    std::vector<std::string> sounds_;
    int panel_children_ = 0;
};

TEST_F(Info, PanelIsBuiltInItsOrder)
{
    // Background, then per group chairs 0..3: invitations, lights, names,
    // gold, mole icons, hammer icons; then per chair its place and its tag.
    ASSERT_EQ(panel_children_, 1 + 8 * GAME_PLAYER);
    EXPECT_EQ(layer_.get_child(0), layer_.background());
    for (int c = 0; c < GAME_PLAYER; ++c) {
        // With four chairs the groups start at 1, 5, 9, 13, 17 and 21, and the pairs of place and
        // tag at 25. Chair 3 ends the list with its place at 31 and its tag at 32, which fits the
        // 33 children.
        EXPECT_EQ(layer_.get_child(1 + c), layer_.invitation(c));
        EXPECT_EQ(layer_.get_child(5 + c), layer_.seat_light(c));
        EXPECT_EQ(layer_.get_child(9 + c), layer_.name_label(c));
        EXPECT_EQ(layer_.get_child(13 + c), layer_.gold_label(c));
        EXPECT_EQ(layer_.get_child(17 + c), layer_.mole_icon(c));
        EXPECT_EQ(layer_.get_child(21 + c), layer_.hammer_icon(c));
        EXPECT_EQ(layer_.get_child(25 + 2 * c), layer_.rank_mark(c));
        EXPECT_EQ(layer_.get_child(26 + 2 * c), layer_.own_mark(c));
        EXPECT_FALSE(layer_.rank_mark(c)->is_visible()) << "no place before the gold";
        EXPECT_FALSE(layer_.own_mark(c)->is_visible());
        EXPECT_FALSE(layer_.invitation(c)->is_visible());
        EXPECT_FALSE(layer_.seat_light(c)->is_visible());
    }
    EXPECT_FLOAT_EQ(layer_.background()->get_position().x, 270);
    EXPECT_FLOAT_EQ(layer_.background()->get_position().y, 650);
    EXPECT_FLOAT_EQ(layer_.hammer_icon(3)->get_position().x, 492);
    EXPECT_FLOAT_EQ(layer_.hammer_icon(3)->get_position().y, 680);
    EXPECT_FLOAT_EQ(layer_.mole_icon(0)->get_scale().width, 0.5f);
    EXPECT_FLOAT_EQ(layer_.mole_icon(2)->get_scale().width, 0.6f);
    EXPECT_EQ(layer_.name_label(0)->get_color().alpha(), 255);
    EXPECT_EQ(layer_.gold_label(0)->get_color().red(), 241);
}

// The reward divided by the hammer's cost gives the multiple: each full ten is a gold coin and
// each one left over a silver coin. 25 gives 2 gold and 5 silver, and the silver ones are created
// first.
TEST_F(Info, TwentyFiveTimesTheCostFliesFiveSilverThenTwoGoldCoins)
{
    const int level = 2;
    // The cost is read from the loaded settings, so the test holds for other prices as long as
    // they are above 0.
    const std::int32_t cost = settings_->hammer_cost(level);
    ASSERT_GT(cost, 0);
    layer_.show_hole_reward(1, 25 * cost, 4, 0, level);

    const std::vector<Coin> flying = coins();
    ASSERT_EQ(flying.size(), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(flying[i].animation, "CoinSilver") << i;
    for (int j = 5; j < 7; ++j)
        EXPECT_EQ(flying[j].animation, "CoinGold") << j;
    // All coins exist at once but stay hidden until their turn. They wait 50 above the mole
    // position of hole 4, at (104, 350).
    for (const Coin& c : flying) {
        EXPECT_FALSE(c.sprite->is_visible());
        EXPECT_FLOAT_EQ(c.sprite->get_position().x, 104);
        EXPECT_FLOAT_EQ(c.sprite->get_position().y, 350);
    }
    ASSERT_EQ(labels().size(), 1u);
    EXPECT_EQ(labels()[0]->get_text(), "+" + std::to_string(25 * cost));

    // Silver coins leave 0.1 s apart from 0; the gold ones at 0.5 and 0.6 s.
    run_for(layer_, 0.45f);
    // The clock is read between two departures, a frame clear of either: by 0.45 s the fifth coin
    // has left at 0.4 s, and the first gold one is still due at 0.5 s.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(flying[i].sprite->is_visible()) << i;
    EXPECT_FALSE(flying[5].sprite->is_visible());
    EXPECT_FALSE(flying[6].sprite->is_visible());
    run_for(layer_, 0.1f);
    // At 0.55 s index 5 has left, and index 6 follows at 0.6 s, before the last check at 0.65 s.
    EXPECT_TRUE(flying[5].sprite->is_visible());
    EXPECT_FALSE(flying[6].sprite->is_visible());
    run_for(layer_, 0.1f);
    EXPECT_TRUE(flying[6].sprite->is_visible());

    // Chair 1's panel is the target; 25 times is at least grading value 6.
    EXPECT_FLOAT_EQ(layer_.coin_path(4).end_point.x, 200);
    EXPECT_FLOAT_EQ(layer_.coin_path(4).end_point.y, 638);
    ASSERT_EQ(sounds_.size(), 1u);
    // The expected name follows the loaded threshold, so changed grading data does not break the
    // test.
    EXPECT_EQ(sounds_[0], 25 >= settings_->grade_value(6) ? "ScorePerfect" : "ScoreExcellent");
}

// 10 leaves no remainder, so there is no silver coin, and the single gold one takes the first slot
// at 0 s instead of waiting behind others.
TEST_F(Info, ExactlyTenTimesFliesOneGoldCoinAtOnce)
{
    const std::int32_t cost = settings_->hammer_cost(0);
    layer_.show_hole_reward(1, 10 * cost, 0, 1, 0);
    const std::vector<Coin> flying = coins();
    ASSERT_EQ(flying.size(), 1u);
    EXPECT_EQ(flying[0].animation, "CoinGold");
    run_for(layer_, 0.05f);
    EXPECT_TRUE(flying[0].sprite->is_visible());
}

// A threshold belongs to the grade it opens: the multiple equal to it already gets the higher
// sound, the one just below still the lower.
TEST_F(Info, GradingFollowsTheThresholds)
{
    const std::int32_t cost = settings_->hammer_cost(3);
    const int excellent = settings_->grade_value(4);
    const int perfect = settings_->grade_value(6);
    // With equal thresholds the middle grade would be empty and the third case could not hold.
    ASSERT_LT(excellent, perfect);
    struct Case {
        int multiple;
        const char* sound;
    } cases[] = {{excellent - 1, "ScoreNormal"}, {excellent, "ScoreExcellent"},
                 {perfect - 1, "ScoreExcellent"}, {perfect, "ScorePerfect"}};
    for (const Case& c : cases) {
        // The recorder keeps collecting across calls, so it is emptied for each case to see
        // exactly one sound.
        sounds_.clear();
        layer_.show_hole_reward(1, c.multiple * cost, 2, 0, 3);
        ASSERT_EQ(sounds_.size(), 1u) << c.multiple;
        EXPECT_EQ(sounds_[0], c.sound) << c.multiple;
    }
}

TEST_F(Info, AnotherChairsRewardShowsOnlyItsPanelNumberAndIcon)
{
    const std::int32_t gold = 25 * settings_->hammer_cost(0);
    // Chair 3 is not the own chair, so the call for the hole must leave no number, no coin and no
    // sound.
    layer_.show_hole_reward(3, gold, 4, 4, 0);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(sounds_.empty());

    layer_.show_panel_reward(3, gold, 4, 4, 0);
    ASSERT_EQ(temporaries().size(), 1u);
    ASSERT_EQ(labels().size(), 1u);
    kive::Label* number = labels()[0];
    EXPECT_EQ(number->get_text(), "+" + std::to_string(gold));
    EXPECT_FLOAT_EQ(number->get_position().x, 460);
    EXPECT_FLOAT_EQ(number->get_position().y, 664);
    EXPECT_TRUE(sounds_.empty());

    kive::Sprite* icon = layer_.mole_icon(3);
    // The picture name carries the mole kind: kind 4 gives "Mole4_10".
    auto* mole = dynamic_cast<kive::Sprite_Resource*>(
        kive::Sprite_Resource_Manager::singleton()->get_resource("Mole4_10"));
    ASSERT_NE(mole, nullptr);
    EXPECT_EQ(icon->get_texture(), mole->get_texture());
    // Sprites may share one texture, so the position inside it has to match as well.
    EXPECT_FLOAT_EQ(icon->get_texture_pos().x, mole->get_texture_pos().x);
    EXPECT_FLOAT_EQ(icon->get_texture_pos().y, mole->get_texture_pos().y);
    EXPECT_FLOAT_EQ(icon->get_scale().width, 0.5f);

    layer_.show_panel_reward(3, 0, 4, 1, 0); // no gold: no number, icon of kind 1
    // Still the one label of the call before: no update has run in between to remove it.
    EXPECT_EQ(labels().size(), 1u);
    EXPECT_FLOAT_EQ(icon->get_scale().width, 0.7f);
    layer_.show_panel_reward(3, 0, 4, 6, 0); // unknown kind: icon unchanged
    EXPECT_FLOAT_EQ(icon->get_scale().width, 0.7f);
}

TEST_F(Info, UnpricedHammerShowsTheNumberWithoutGradingOrCoins)
{
    Game_Settings* settings = settings_.get();
    // release() leaves settings_ null, so the reset() in TearDown does not delete the object a
    // second time.
    settings_.release();
    delete settings;
    // Created only after the loaded settings are gone, and as a local it ends before TearDown
    // cleans up the layer.
    Game_Settings zero; // every cost 0
    layer_.show_hole_reward(1, 500, 0, 0, 5);
    // A cost of 0 gives no multiple to work with, so coins and grading drop out while the plain
    // number still appears.
    EXPECT_TRUE(coins().empty());
    EXPECT_EQ(labels().size(), 1u);
    EXPECT_TRUE(sounds_.empty());
}

TEST_F(Info, HugeRewardsFlyABoundedNumberOfCoins)
{
    // Close to the top of a 32-bit signed value. The multiple would ask for far more coins than
    // the cap, so exactly the cap is expected.
    layer_.show_hole_reward(1, 2000000000, 0, 0, 0);
    EXPECT_EQ(coins().size(), static_cast<std::size_t>(Info_Layer::max_reward_coins));
}

TEST_F(Info, FinishedNodesGoAwayInTheNextUpdate)
{
    layer_.show_hole_reward(1, 12 * settings_->hammer_cost(0), 6, 0, 0);
    layer_.show_auto_play_notice(true);
    // One number, two silver coins, one gold coin (12 is 1 ten and 2 ones) and the notice.
    ASSERT_EQ(temporaries().size(), 1u + 2u + 1u + 1u);
    ASSERT_EQ(labels().size(), 2u);
    EXPECT_EQ(labels()[1]->get_text(), "开始自动攻击");
    EXPECT_FLOAT_EQ(labels()[1]->get_position().x, 512);
    EXPECT_FLOAT_EQ(labels()[1]->get_position().y, 200);

    run_for(layer_, 0.65f);
    // The notice rises 100 units in 0.7 s at an even speed, so at 0.65 s it stands near 292.9.
    EXPECT_NEAR(labels()[1]->get_position().y, 200 + 100 * 0.65f / 0.7f, 1.0f);
    // The last coin leaves at 0.2 s and lands at 0.8 s.
    run_for(layer_, 0.3f);
    // At 0.95 s the last coin has been down for 0.15 s, which leaves room for the extra update
    // that removes it.
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(layer_.pending_removals(), 0u);
    EXPECT_EQ(layer_.get_child_count(), panel_children_);
}

TEST_F(Info, AFloatingNumberIsDrawnAtItsEndAndGoesInTheNextFrame)
{
    layer_.show_panel_reward(0, 7, 0, 0, 0);
    ASSERT_EQ(labels().size(), 1u);
    kive::Label* number = labels()[0];
    // Frames of 0.125 s add up without rounding in binary floating point, so the frame in which
    // the move ends is certain: 0.625 s is before 0.7 s, 0.75 s after it.
    run_for(layer_, 0.625f, 0.125f); // 0.7 s not yet over
    EXPECT_EQ(layer_.pending_removals(), 0u);
    run_for(layer_, 0.125f, 0.125f); // the move ends in this frame
    // The finished number is queued but still a child, so its last position is drawn once before
    // it goes.
    ASSERT_EQ(labels().size(), 1u);
    // Centred on the icon, it rises until its top meets the panel's upper
    // edge (the window frame begins there), at most the 40 units.
    const kive::Sprite* back = layer_.background();
    // A position is the centre of a node, so half the height is added to reach its upper edge.
    const float panel_top = back->get_position().y + back->get_size().height / 2.0f;
    EXPECT_FLOAT_EQ(number->get_position().y + number->get_size().height / 2.0f, panel_top);
    EXPECT_GT(number->get_position().y, 664.0f);
    EXPECT_LE(number->get_position().y, 664.0f + 40.0f);
    EXPECT_EQ(layer_.pending_removals(), 1u);
    // The queue is emptied by this next update, not by the one that ended the move.
    run_for(layer_, 0.125f, 0.125f);
    EXPECT_TRUE(labels().empty());
    EXPECT_EQ(layer_.pending_removals(), 0u);
}

// Two rewards close together at one panel or one hole: the newer number
// takes the older one's place instead of printing over it.
TEST_F(Info, CloseRewardsDoNotPrintOverEachOther)
{
    const std::int32_t cost = settings_->hammer_cost(0);
    layer_.show_panel_reward(2, 30, 0, 0, 0);
    layer_.show_hole_reward(1, 10 * cost, 4, 0, 0);
    // The second rewards come 0.125 s after the first, well within the 0.7 s that a number lives.
    run_for(layer_, 0.125f, 0.125f);
    layer_.show_panel_reward(2, 45, 0, 0, 0);
    layer_.show_hole_reward(1, 20 * cost, 4, 0, 0);
    layer_.show_panel_reward(3, 5, 0, 0, 0);  // another panel keeps its own
    run_for(layer_, 0.125f, 0.125f);
    std::vector<std::string> shown;
    // A replaced number may stay a child for a while, so only the visible ones count as shown.
    for (kive::Label* label : labels())
        if (label->is_visible())
            shown.push_back(label->get_text());
    // Child order is not under test. In text order "+45" comes before "+5".
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"+" + std::to_string(20 * cost), "+45", "+5"}));
    run_for(layer_, 1.0f, 0.125f);
    EXPECT_TRUE(labels().empty()) << "every number goes when its move ends";
}

// Queuing leaves the child list as it is, and a node queued twice is held once. The removal itself
// waits for the next update().
TEST_F(Info, RemovalCallbackOnlyQueues)
{
    auto* node = new kive::Sprite;
    // Index -1 appends, so the node lands behind the panel, where it is looked for below.
    layer_.insert_child(node, -1);
    EXPECT_TRUE(layer_.queue_removal(node, 0));
    EXPECT_TRUE(layer_.queue_removal(node, 0));
    EXPECT_EQ(layer_.pending_removals(), 1u);
    EXPECT_EQ(layer_.get_child(layer_.get_child_count() - 1), node); // still there
    layer_.update(0.0f, 0.025f);
    EXPECT_EQ(layer_.pending_removals(), 0u);
    EXPECT_EQ(layer_.get_child_count(), panel_children_);
}

TEST_F(Info, FreeSeatInvitationBlinksUntilANameArrives)
{
    kive::Sprite* invitation = layer_.invitation(2);
    layer_.set_seat_name(2, "");
    EXPECT_TRUE(invitation->is_visible());
    EXPECT_FALSE(layer_.seat_light(2)->is_visible());
    // Fading out and in again counts as a single action on the sprite.
    EXPECT_EQ(invitation->get_action_count(), 1);

    // Fades out over 1 s and in over the next (give or take the frame in
    // which one fade hands over to the next).
    const int frame = 14;
    // One frame of 0.05 s changes the alpha by about 13 of 255, hence the tolerance of 14. The
    // checks at 0.5, 1, 2 and 3 s expect about 127, 0, 255 and 0.
    run_for(layer_, 0.5f);
    EXPECT_NEAR(invitation->get_color().alpha(), 127, frame);
    run_for(layer_, 0.5f);
    EXPECT_LE(invitation->get_color().alpha(), frame);
    run_for(layer_, 1.0f);
    EXPECT_GE(invitation->get_color().alpha(), 255 - frame);
    run_for(layer_, 1.0f); // and again: it repeats
    EXPECT_LE(invitation->get_color().alpha(), frame);

    layer_.set_seat_name(2, "bob");
    EXPECT_FALSE(invitation->is_visible());
    // The blinking has to be taken off as well as hidden, or a seat freed again could end up with
    // two fades.
    EXPECT_EQ(invitation->get_action_count(), 0);
    EXPECT_EQ(layer_.name_label(2)->get_text(), "bob");
}

TEST_F(Info, SeatLightOnlyOnTheOwnSeat)
{
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        layer_.set_seat_name(c, "player" + std::to_string(c));
    for (int c = 0; c < GAME_PLAYER; ++c)
        EXPECT_EQ(layer_.seat_light(c)->is_visible(), c == kernel_.chair) << c;
    // An empty name means a free seat, so even the own chair loses its light.
    layer_.set_seat_name(1, "");
    EXPECT_FALSE(layer_.seat_light(1)->is_visible());
}

// Whether a sprite shows the picture of that sprite resource.
bool shows(const kive::Sprite* sprite, const std::string& resource)
{
    // A resource that is missing or of another type gives false, just like a different picture.
    // Check the spelling of a name used with EXPECT_FALSE.
    auto* r = dynamic_cast<kive::Sprite_Resource*>(kive::Sprite_Resource_Manager::singleton()->get_resource(resource));
    return r && sprite->get_texture() == r->get_texture() && sprite->get_texture_pos().x == r->get_texture_pos().x &&
           sprite->get_texture_pos().y == r->get_texture_pos().y;
}

// Every seat shows its place at the table by gold, and follows the gold as
// it changes; equal gold shares a place, a free seat has none.
TEST_F(Info, EverySeatShowsItsPlaceByGold)
{
    const std::uint32_t none = 0;  // no place shown
    // A place is one more than the number of seats with more gold. For 700, 900, 100, 700 both
    // 700s have one seat above them and share place 2, and 100 has three above it and gets 4, so
    // place 3 is skipped.
    const struct {
        const char* what;
        std::int64_t gold[GAME_PLAYER];
        bool seated[GAME_PLAYER];
        std::uint32_t rank[GAME_PLAYER];
    } cases[] = {
        {"all different", {500, 900, 100, 700}, {true, true, true, true}, {3, 1, 4, 2}},
        {"the own seat takes the lead", {500, 1000, 100, 700}, {true, true, true, true}, {3, 1, 4, 2}},
        {"a tie shares the place", {700, 900, 100, 700}, {true, true, true, true}, {2, 1, 4, 2}},
        {"everyone equal", {10000, 10000, 10000, 10000}, {true, true, true, true}, {1, 1, 1, 1}},
        {"a free seat has no place", {500, 900, SEAT_GOLD_NONE, 700}, {true, true, false, true}, {3, 1, none, 2}},
        {"a seated player without gold yet", {500, SEAT_GOLD_NONE, 100, 700}, {true, true, true, true},
         {2, none, 3, 1}},
        {"alone at the table", {SEAT_GOLD_NONE, 40, SEAT_GOLD_NONE, SEAT_GOLD_NONE}, {false, true, false, false},
         {none, 1, none, none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The layer carries over from case to case, so each seat gets both name and gold again.
        // Places depend on all seats and are checked only after this loop.
        for (WORD chair = 0; chair < GAME_PLAYER; ++chair) {
            layer_.set_seat_name(chair, c.seated[chair] ? "p" + std::to_string(chair) : std::string());
            layer_.set_seat_gold(chair, c.gold[chair]);
        }
        for (int chair = 0; chair < GAME_PLAYER; ++chair) {
            EXPECT_EQ(static_cast<std::uint32_t>(layer_.seat_rank(chair)), c.rank[chair]) << chair;
            EXPECT_EQ(layer_.rank_mark(chair)->is_visible(), c.rank[chair] != none) << chair;
            if (c.rank[chair] != none) {
                EXPECT_TRUE(shows(layer_.rank_mark(chair), "SeatRank" + std::to_string(c.rank[chair]))) << chair;
            }
            EXPECT_EQ(layer_.own_mark(chair)->is_visible(), chair == kernel_.chair && c.seated[chair]) << chair;
        }
    }
}

// Before his first finished mole the player sees his own face on his
// panel, not an empty pad; the other seats are left to their moles.
TEST_F(Info, TheOwnPanelShowsTheOwnFaceUntilTheFirstFinishedMole)
{
    for (WORD chair = 0; chair < GAME_PLAYER; ++chair)
        layer_.show_mole_icon(chair, true);
    kive::Sprite* own = layer_.mole_icon(kernel_.chair);
    EXPECT_TRUE(own->is_visible());
    EXPECT_TRUE(shows(own, "CharHeadBk"));
    EXPECT_FLOAT_EQ(own->get_scale().width, 1.0f) << "the face fills the pad";
    EXPECT_FALSE(shows(layer_.mole_icon(2), "CharHeadBk"));

    // Gold 12, hole 4, mole kind 2: the kind picks the picture, as in "Mole2_10".
    layer_.show_panel_reward(kernel_.chair, 12, 4, 2, 0);
    EXPECT_TRUE(shows(own, "Mole2_10"));
    // Showing an icon that is already in use must not bring the face back; only hiding it first
    // does.
    layer_.show_mole_icon(kernel_.chair, true);
    EXPECT_TRUE(shows(own, "Mole2_10")) << "the last finished mole stays";

    // Leaving and sitting down again starts from the face.
    layer_.show_mole_icon(kernel_.chair, false);
    layer_.show_mole_icon(kernel_.chair, true);
    EXPECT_TRUE(shows(own, "CharHeadBk"));
}

// A watcher sees the watched chair's panel as that chair's: no "me" tag
// and no face of his own on it.
TEST_F(Info, AWatcherSeesTheWatchedPanelWithoutTheOwnMarks)
{
    // Set after initialise(), so the layer has to ask the kernel when the seats are filled, not
    // remember an earlier answer.
    kernel_.lookon = true;
    for (WORD chair = 0; chair < GAME_PLAYER; ++chair) {
        layer_.set_seat_name(chair, "p" + std::to_string(chair));
        layer_.set_seat_gold(chair, 100 * (chair + 1));
        layer_.show_mole_icon(chair, true);
    }
    for (int chair = 0; chair < GAME_PLAYER; ++chair) {
        EXPECT_FALSE(layer_.own_mark(chair)->is_visible()) << chair;
        EXPECT_FALSE(shows(layer_.mole_icon(chair), "CharHeadBk")) << chair;
    }
    EXPECT_TRUE(layer_.rank_mark(kernel_.chair)->is_visible()) << "the places stay";
    layer_.show_panel_reward(kernel_.chair, 12, 4, 2, 0);
    EXPECT_TRUE(shows(layer_.mole_icon(kernel_.chair), "Mole2_10")) << "the watched player's finished mole";
}

TEST_F(Info, PanelTexts)
{
    layer_.set_seat_name(0, "张三");
    EXPECT_EQ(layer_.name_label(0)->get_text(), "张三");

    // More than 32 bits can hold, so a narrowed value would show up in the text.
    layer_.set_seat_gold(0, 123456789012LL);
    EXPECT_EQ(layer_.gold_label(0)->get_text(), "123456789012");
    // The marker for no gold must give an empty text, not its own number.
    layer_.set_seat_gold(0, SEAT_GOLD_NONE);
    EXPECT_EQ(layer_.gold_label(0)->get_text(), "");

    layer_.set_seat_hammer(0, 3);
    EXPECT_TRUE(layer_.hammer_icon(0)->is_visible());
    EXPECT_NE(layer_.hammer_icon(0)->get_texture(), nullptr);
    layer_.set_seat_hammer(0, HAMMER_LEVEL_NONE);
    EXPECT_FALSE(layer_.hammer_icon(0)->is_visible());

    layer_.show_mole_icon(0, false);
    EXPECT_FALSE(layer_.mole_icon(0)->is_visible());
    layer_.show_mole_icon(0, true);
    EXPECT_TRUE(layer_.mole_icon(0)->is_visible());
}

// A name wider than the panel keeps whole characters and ends in "...".
TEST_F(Info, LongNamesAreShortenedToThePanel)
{
    // The mixed name puts one-byte and three-byte characters side by side, so that a cut by bytes
    // alone could fall inside a character.
    const struct { const char* name; bool whole; } cases[] = {
        {"Ann", true},
        {"张三丰", true},
        {"Bartholomew_the_Magnificent", false},
        {"欧阳锋欧阳锋欧阳锋欧阳锋欧阳锋", false},
        {"ab欧阳锋cd欧阳锋ef欧阳锋gh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layer_.set_seat_name(2, c.name);
        const std::string shown = layer_.name_label(2)->get_text();
        // Measured on the finished label, so the dots have to fit into the 112 units too.
        EXPECT_LE(layer_.name_label(2)->get_size().width, 112.0f);
        if (c.whole) {
            EXPECT_EQ(shown, c.name);
            continue;
        }
        // Something of the name must be left in front of the dots.
        ASSERT_GT(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(std::string(c.name).compare(0, kept.size(), kept), 0) << "a prefix of the name";
        // The first byte dropped. In UTF-8 the bytes inside a character have the form 10xxxxxx: 欧
        // is E6 AC A7, so a cut after E6 would leave AC here, and AC & C0 is 80.
        const unsigned char next = static_cast<unsigned char>(c.name[kept.size()]);
        EXPECT_NE(next & 0xC0, 0x80) << "cut between characters";
    }
}

// Outside the fixture because the handler is a plain function and has no object to store into.
std::vector<std::string> reports;
void count_report(const char* condition, const char* source)
{
    reports.push_back(std::string(source) + ": " + condition);
}

TEST_F(Info, ChairsAndLevelsOutsideTheirRangesAreRefused)
{
    reports.clear();
    // The handler is shared by the whole program, so the previous one is put back below. No ASSERT
    // may stand in between, as it would return before that.
    auto previous = kive::set_check_report_handler(&count_report);
    // The first number past the last chair, one far outside, and the marker for no chair.
    for (WORD chair : {WORD(4), WORD(100), INVALID_CHAIR}) {
        layer_.set_seat_name(chair, "");
        layer_.set_seat_gold(chair, 5);
        layer_.set_seat_hammer(chair, 1);
        layer_.show_mole_icon(chair, false);
        layer_.show_panel_reward(chair, 50, 0, 0, 0);
    }
    // The own chair must be 7 as well, otherwise the reward would be ignored as another player's
    // and the range never tested.
    kernel_.chair = 7; // a local chair the panels do not have
    layer_.show_hole_reward(7, 50, 0, 0, 0);
    // Back to a valid chair, so that the hole is the only thing wrong in the next two calls.
    kernel_.chair = 1;
    layer_.show_hole_reward(1, 50, 9, 0, 0);  // no such hole
    layer_.show_hole_reward(1, 50, -1, 0, 0);
    layer_.set_seat_hammer(0, 6);              // no such hammer
    kive::set_check_report_handler(previous);

    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(sounds_.empty());
    EXPECT_EQ(layer_.hammer_icon(0)->get_texture(), nullptr);
    // Three chairs times five calls, plus the two holes and the hammer level, make 18. The call
    // for chair 7 may add more, hence "at least".
    EXPECT_GE(reports.size(), 3u * 5u + 3u);
    // The exact 15 shows that each of the five panel calls reports a bad chair once, under this
    // text.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "InfoLayer: chair_id < GAME_PLAYER"), 3 * 5);
}

} // namespace
