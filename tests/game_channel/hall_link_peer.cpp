// A hall in its own process for the channel's tests. Usage: hall_link_peer TOKEN
// It creates the block, prints "ready", then plays one short session with the
// game: handshake, room data, two users, a server message and its answer, a
// user leaving and the end of the game. Prints the packet ids it received and
// exits 0 when the session went through.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fake_hall.h"

using namespace hall_test;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Fake_Hall hall(argv[1]);
    if (!hall.ok())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);

    std::size_t handled = 0;
    bool answered = false;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (!kp::pump_message_windows())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (; handled < hall.received.size(); ++handled) {
            const Packet& packet = hall.received[handled];
            std::printf("%s ", packet.ids().c_str());
            std::string ids = packet.ids();
            if (ids == "0/1") {
                hall.send(0, 1);
                hall.send(2, 1, Fake_Hall::server_info(1, 0, 0, 4, 0, "Room"));
                hall.send(3, 1, Fake_Hall::user_record(1, 0, 0, 2, "me"));
                hall.send(3, 1, Fake_Hall::user_record(2, 0, 1, 2, "bob"));
                hall.send(1, 2, Fake_Hall::relayed(100, 7, Bytes{'p', 'i', 'n', 'g'}));
            } else if (ids == "1/1") {
                Bytes data = packet.data();
                if (data == (Bytes{100, 0, 8, 0, 'p', 'o', 'n', 'g'}))
                    answered = true;
                hall.send(3, 2, Fake_Hall::user_status(2, 0));
                hall.send(4, 2);
                ended = true;
            }
        }
    }
    std::printf("\n");
    return answered && ended ? 0 : 1;
}
