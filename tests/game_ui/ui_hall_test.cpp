// A hammer button's request on its way to the hall: the click goes through
// the real channel and arrives at a stand-in hall as a relayed game message.
#include "ui_fixture.h"

#include "CMD_Game.h"
#include "GlobalField.h"
#include "fake_hall.h"
#include "../platform/private_runtime_dir.h"

#include <unistd.h>

#include <string>
#include <vector>

using namespace ui_test;

namespace {

// Runs one click test from the widget tree to the far end of a real channel. Channel_Host hands
// the handler a borrowed CClientKernel in place of the recording one, so the clicks leave through
// that channel and the test reads them back from the received list of Fake_Hall. The channel has
// to be initialised with the hall's token, and the host set, before the first click.
class Channel_Host : public Test_Host {
public:
    explicit Channel_Host(CClientKernel* channel) : channel_(channel) {}
    CClientKernel* client_kernel() override { return channel_; }

private:
    CClientKernel* channel_;
};

class Ui_Hall_Test : public Ui_Fixture {};

void ignore_caption(const char*, void*) {}

} // namespace

TEST_F(Ui_Hall_Test, HammerButtonReachesTheHallAsAGameMessage)
{
    ASSERT_FALSE(Private_Runtime_Dir::path().empty());
    hall_test::Fake_Hall hall("kive-ui-" + std::to_string(::getpid()));
    ASSERT_TRUE(hall.ok());
    CClientKernel channel;
    channel.set_caption_writer(&ignore_caption, nullptr);
    ASSERT_TRUE(channel.init(("thumpit /RoomToken:" + hall.token()).c_str()));
    Channel_Host host(&channel);
    ui_->set_host(&host);

    events_.fire(PLAYER_ENTER_WORLD);
    process_events();
    pass();
    ASSERT_EQ(hall.received.size(), 1u);  // the channel's start
    EXPECT_EQ(hall.received[0].ids(), "0/1");

    click("ToolBar/HammerBtn4");
    click("ToolBar/HammerBtn1");
    pass();
    ASSERT_EQ(hall.received.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        const hall_test::Packet& packet = hall.received[i];
        EXPECT_EQ(packet.ids(), std::to_string(IPC_MAIN_SOCKET) + "/" + std::to_string(IPC_SUB_SOCKET_SEND));
        const unsigned char level = i == 1 ? 4 : 1;
        // The relayed bytes are the two message ids, low byte first, and then the level in four
        // bytes: the first click gives 4, 0, 0, 0.
        EXPECT_EQ(packet.data(), (hall_test::Bytes{MDM_GAME, 0, SUB_C_HAMMER_LEVEL, 0, level, 0, 0, 0}));
    }
    channel.close();
}
