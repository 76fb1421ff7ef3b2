// Shared blocks: token rules, the hall creating and the game opening a block.
#include "Platform/KiveSharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kp = kive::platform;

namespace {

// Adds the pid so that test processes running side by side do not share a block: tag "rw" in
// process 4711 gives "kive-test-rw-4711".
std::string unique_token(const char* tag)
{
    return std::string("kive-test-") + tag + "-" + std::to_string(::getpid());
}

} // namespace

TEST(Shared_Token, OnlyShortNamesOfSafeCharactersAreAccepted)
{
    struct Case
    {
        std::string token;
        bool valid;
    };
    // The lengths 64 and 65 mark the limit. Separators and the dot names are refused because a
    // token becomes part of a system-wide name.
    const Case cases[] = {
        {"Room_1.a-b", true},
        {"x", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"a/b", false},
        {"../etc", false},
        {"/x", false},
        {"tok en", false},
        {"tok\tx", false},
        {"名字", false},
        {".", false},
        {"..", false},
        {"a:b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kp::valid_shared_token(c.token.c_str()), c.valid) << c.token;
    EXPECT_FALSE(kp::valid_shared_token(nullptr));
}

TEST(Shared_Memory, TheGameSeesWhatTheHallWrote)
{
    std::string token = unique_token("rw");
    kp::Shared_Memory hall;
    ASSERT_TRUE(hall.create(token.c_str(), 20));
    ASSERT_EQ(hall.size(), 20u);
    // The length is given explicitly, since the second byte is a zero that string functions would
    // stop at.
    std::memcpy(hall.data(), "\x14\x00", 2);
    static_cast<unsigned char*>(hall.data())[12] = 0xAB;

#ifndef _WIN32
    struct stat info;
    // On POSIX systems the block's name is the token with a slash in front.
    int fd = ::shm_open(("/" + token).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &info), 0);
    // Read and write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::close(fd);
#endif

    kp::Shared_Memory game;
    ASSERT_TRUE(game.open(token.c_str()));
    // Opening only attaches to the block; there is no address until map() succeeds.
    EXPECT_EQ(game.data(), nullptr);
    ASSERT_TRUE(game.map());
#ifdef _WIN32
    // A file mapping is seen in whole pages from the opening side.
    ASSERT_GE(game.size(), 20u);
#else
    ASSERT_EQ(game.size(), 20u);
#endif
    const unsigned char* bytes = static_cast<const unsigned char*>(game.data());
    EXPECT_EQ(bytes[0], 0x14);
    EXPECT_EQ(bytes[12], 0xAB);

    // Full access: the game's writes reach the hall.
    static_cast<unsigned char*>(game.data())[19] = 7;
    EXPECT_EQ(static_cast<unsigned char*>(hall.data())[19], 7);

    game.unmap();
    // Unmapping drops the address but keeps the block open, so it takes close() to let go of it.
    EXPECT_EQ(game.data(), nullptr);
    EXPECT_TRUE(game.is_open());
    game.close();
    EXPECT_FALSE(game.is_open());

    // The creator's close removes the name.
    hall.close();
    // The name is gone, so the same token can no longer be opened.
    EXPECT_FALSE(game.open(token.c_str()));
}

TEST(Shared_Memory, MissingBadOrEmptyBlocksAreRefused)
{
    kp::Shared_Memory game;
    EXPECT_FALSE(game.open(unique_token("missing").c_str()));
    EXPECT_FALSE(game.open("../shm"));
    EXPECT_FALSE(game.open(""));
    // No open has succeeded yet, so there is nothing to map.
    EXPECT_FALSE(game.map());

#ifndef _WIN32
    // Windows has no empty file mappings to open.
    std::string token = unique_token("empty");
    // O_EXCL makes sure the object is new, and a new one has size 0 until it is given a length.
    int fd = ::shm_open(("/" + token).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // An empty block can be opened; it is the mapping that fails.
    ASSERT_TRUE(game.open(token.c_str()));
    EXPECT_FALSE(game.map());
    game.close();
    ::shm_unlink(("/" + token).c_str());
#endif
}

TEST(Shared_Memory, CreatingOverAStaleBlockReplacesIt)
{
    std::string token = unique_token("stale");
#ifdef _WIN32
    // On Windows a stale block is one that another process still holds open,
    // written to, and larger than the new one.
    HANDLE stale = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, token.c_str());
    ASSERT_NE(stale, nullptr);
    void* stale_view = MapViewOfFile(stale, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(stale_view, nullptr);
    // A non-zero fill, so that bytes left over from the old block would show in the check for
    // zeros.
    std::memset(stale_view, 0x5A, 4096);
    UnmapViewOfFile(stale_view);
    // Holds the old mapping open until the test ends, also when an ASSERT returns early. Without
    // an open handle Windows would drop the block and nothing would be stale.
    struct Closer { HANDLE h; ~Closer() { CloseHandle(h); } } closer{stale};
#else
    // Differs from the block created below in both size and mode.
    int fd = ::shm_open(("/" + token).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
#endif

    kp::Shared_Memory hall;
    ASSERT_TRUE(hall.create(token.c_str(), 32));
    // The requested size, not the 4096 bytes of the old block.
    EXPECT_EQ(hall.size(), 32u);
    const unsigned char* bytes = static_cast<const unsigned char*>(hall.data());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0);
}
