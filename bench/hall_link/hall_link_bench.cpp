// Per-packet cost of the hall link. BM_HallPacket: the hall sends one packet
// to the channel's window, the pump queues it and a drain hands it to a sink
// (a user-status packet for a seated user). BM_BareDatagram: the same number
// of bytes through a connected AF_UNIX datagram pair, the floor any socket
// transport pays. Compare the two at equal sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "channel/ClientKernel.h"

namespace kp = kive::platform;

namespace {

// Takes whatever drain_packets() hands over and does nothing with it, so the measured time is the
// link's and the kernel's, not a handler's.
struct Null_Sink : ClientKernelSink
{
    void on_reset() override {}
    void on_close(int) override {}
    bool on_socket_message(const CMD_Command*, const void*, WORD) override { return true; }
    bool on_ipc_packet(const IPC_Header*, const void*, WORD, Window_Handle) override { return false; }
    bool on_game_scene(BYTE, BYTE, const void*, WORD) override { return true; }
    void on_lookon_changed(int, const void*, WORD) override {}
    void on_user_enter(tagUserData*, WORD, BYTE) override {}
    void on_user_leave(tagUserData*, WORD, BYTE) override {}
    void on_user_score(tagUserData*, WORD, BYTE) override {}
    void on_user_status(tagUserData*, WORD, BYTE) override {}
    void on_system_message(const char*) override {}
};

// Window procedure for the sending window, which BM_HallPacket needs just as a sender handle;
// whatever is sent to it is answered with 0.
std::intptr_t ignore(kp::Window_Handle, std::uint32_t, std::uintptr_t, std::intptr_t, void*)
{
    return 0;
}

// The work sits in the initialiser of a function-local static, so it runs once per process however
// often the benchmark library calls BM_HallPacket again. Called before the kernel and the hall
// window are made, so that both see the changed XDG_RUNTIME_DIR.
void private_runtime_dir()
{
    static std::string dir = [] {
        char name[] = "/tmp/kive-bench-XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "/tmp";
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        std::atexit([] { std::error_code e; std::filesystem::remove_all(dir, e); });
        return made;
    }();
}

std::vector<unsigned char> relayed_packet(std::size_t data_size)
{
    // data_size counts the command as well, since that is copied in at offset 10; it must be at
    // least sizeof(CMD_Command) or the copy runs past the end. The remaining bytes stay zero.
    std::vector<unsigned char> packet(10 + data_size);
    // The size field covers the whole packet, head included: data_size 200 gives 210. It is a
    // WORD, so the total has to stay below 65536.
    IPC_Header head{IPC_VERSION, 0, static_cast<WORD>(packet.size()), IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV};
    std::memcpy(packet.data(), &head, sizeof head);
    CMD_Command command{MDM_GF_GAME, 103};
    std::memcpy(packet.data() + 10, &command, sizeof command);
    return packet;
}

void BM_HallPacket(benchmark::State& state)
{
    private_runtime_dir();
    CClientKernel kernel;
    kernel.set_caption_writer([](const char*, void*) {}, nullptr);
    kernel.init("thumpit");
    Null_Sink sink;
    kernel.set_sink(&sink);
    kp::Window_Handle hall = kp::create_message_window(&ignore, nullptr);
    std::vector<unsigned char> packet = relayed_packet(static_cast<std::size_t>(state.range(0)));
    // Each round consumes the packet it sent, so no backlog builds up. The order matters: a drain
    // before the pump would find nothing queued.
    for (auto _ : state) {
        kp::send_copy_data(kernel.own_window(), hall, 1, packet.data(), static_cast<std::uint32_t>(packet.size()));
        kp::pump_message_windows();
        kernel.drain_packets();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    kp::destroy_message_window(hall);
}

void BM_BareDatagram(benchmark::State& state)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    // The 16 extra bytes are sent but left out of the byte count below: Arg(200) sends 226 bytes
    // and reports 210, the same figure as BM_HallPacket at that size.
    std::vector<unsigned char> packet(16 + 10 + static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> in(packet.size() + 16);
    for (auto _ : state) {
        ::send(pair[0], packet.data(), packet.size(), 0);
        // One thread holds both ends. The datagram is already queued when send() returns, and
        // MSG_DONTWAIT makes a failed send show up as an error here instead of hanging the loop.
        benchmark::DoNotOptimize(::recv(pair[1], in.data(), in.size(), MSG_DONTWAIT));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (packet.size() - 16)));
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace

BENCHMARK(BM_HallPacket)->Arg(4)->Arg(200)->Arg(4096);
BENCHMARK(BM_BareDatagram)->Arg(4)->Arg(200)->Arg(4096);

BENCHMARK_MAIN();
