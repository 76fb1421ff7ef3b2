// Both resource providers: exact refusals, whole files, empty files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>

#include "KiveError.h"
#include "KivePathUtil.h"
#include "KiveResourceProvider.h"
#include "test_files.h"

using kive::Default_Resource_Provider;
using kive::Encrypt_Resource_Provider;
using kive::Raw_Data_Container;
using kive::Resource_Provider;
using test_files::Scratch_Dir;

namespace {

// Goes by the stored size, not by a terminator, so zero bytes inside the data are kept.
std::string bytes_of(const Raw_Data_Container& c)
{
    return std::string(reinterpret_cast<const char*>(c.get_data_ptr()),
                       static_cast<std::size_t>(c.get_size()));
}

// Scrambling is an XOR with the key and so its own inverse: the same call makes the stored form
// from the plain one and back. The text is taken by value, which leaves the caller's string
// unchanged.
std::string scrambled(std::string plain, const std::string& key)
{
    Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(plain.data()), plain.size(),
                                        key);
    return plain;
}

struct Provider_Kind {
    const char* name;
    std::unique_ptr<Resource_Provider> (*make)();
    // A piece of the path that the error's file() must contain. It is matched with strstr, so it
    // has to be spelled exactly as that path is.
    const char* source;
};

const Provider_Kind provider_kinds[] = {
    {"plain", [] { return std::unique_ptr<Resource_Provider>(new Default_Resource_Provider); },
     "ResourceProvider/KiveDefualtResourceProvider"},
    {"scrambling", [] { return std::unique_ptr<Resource_Provider>(new Encrypt_Resource_Provider); },
     "ResourceProvider/KiveEncryptResourceProvider"},
};

// Each TEST_P on this class runs once per entry of provider_kinds, so both providers are held to
// the same rules.
class Both_Providers : public ::testing::TestWithParam<Provider_Kind> {};

// Returns the message of the resource_error thrown by loading name, and
// checks the container stayed empty.
std::string load_error(Resource_Provider& provider, const std::string& name, const char* source)
{
    Raw_Data_Container c;
    try {
        provider.load_raw_data_container(name, c);
    } catch (const kive::resource_error& e) {
        EXPECT_EQ(c.get_data_ptr(), nullptr);
        EXPECT_EQ(c.get_size(), 0);
        EXPECT_NE(std::strstr(e.file(), source), nullptr) << e.file();
        return e.what();
    }
    // Without an exception the failure is recorded and an empty string returned, so the caller
    // carries on with its other checks.
    ADD_FAILURE() << "no error for " << name;
    return std::string();
}

} // namespace

TEST_P(Both_Providers, RefusesWithExactMessages)
{
    Scratch_Dir dir;
    auto provider = GetParam().make();
    const char* source = GetParam().source;
    EXPECT_EQ(load_error(*provider, "", source), "File name supplied for data loading must be valid");
    EXPECT_EQ(load_error(*provider, "x.ui", source), "x.ui does not exist");
    // A directory has no bytes to give.
    EXPECT_EQ(load_error(*provider, dir.path(), source),
              dir.path() + " is not a regular file (a folder, a pipe or a device)");
}

#ifndef _WIN32
namespace {

// A file of the given size whose first bytes are head and the rest a hole:
// large on paper, nothing on disk.
std::string sparse_file(const Scratch_Dir& dir, const std::string& name, const std::string& head,
                        long long size)
{
    const std::string path = dir.write(name, head);
    // Growing a file this way fills the new part with zeros when read, so only head has real
    // content.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    return path;
}

// The 33 bytes a PNG starts with: signature and an 8-bit RGBA header.
std::string png_head(std::uint32_t width, std::uint32_t height)
{
    // The length is given because the literal contains zero bytes that would otherwise end it
    // early: 8 signature bytes, 4 for the chunk length (0x0d = 13) and 4 for the chunk name make
    // 16.
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Each number is written as four bytes, highest first, as PNG requires: 16 becomes 00 00 00
    // 10.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            head += static_cast<char>((v >> shift) & 0xFF);
    // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace. With
    // the CRC the total is 16 + 8 + 5 + 4 = 33 bytes.
    head += std::string("\x08\x06\0\0\0", 5);
    head += std::string(4, '\0'); // CRC (the size check does not need it)
    return head;
}

} // namespace
#endif

// Special files in place of a data file are refused at once (a FIFO with no
// writer would block the reader for ever, /dev/zero never ends), and a file
// larger than its kind can be is refused before a byte of it is read.
TEST_P(Both_Providers, RefusesSpecialAndOversizedFilesWithoutReadingThem)
{
#ifdef _WIN32
    GTEST_SKIP() << "no pipes or links to make in the file system";
#else
    Scratch_Dir dir;
    auto provider = GetParam().make();
    const bool scrambles = std::string(GetParam().name) == "scrambling";
    // The scrambling provider unscrambles .png data, so the head must be stored scrambled for it
    // to recognise a PNG. Scrambling the head alone is enough, because the key starts at byte 0.
    // Main.ui below is written plain, as .ui files are not scrambled.
    auto stored = [&](std::string plain) {
        return scrambles ? scrambled(plain, Encrypt_Resource_Provider::default_key) : plain;
    };
    const std::string fifo = dir.path() + "/Moles.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.path() + "/ConfigInfo.ini";
    // The name looks like an ordinary file, but the link leads to a device, and the target
    // decides.
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    // expected is a fragment to find in the message, not the whole text. The sizes follow from the
    // shifts: 100 << 20 is 104857600, and 5 << 20 is 5242880, over the limit of 4 << 20 = 4194304.
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {fifo, fifo + " is not a regular file"},
        {zero, zero + " is not a regular file"},
        // 100 MiB that do not start like a PNG: refused by their first bytes.
        {sparse_file(dir, "Junk.png", stored("GIF89a........................."), 100 << 20),
         "Junk.png is not a PNG image (104857600 bytes)"},
        // A PNG of 16 x 16 pixels cannot need 100 MiB.
        {sparse_file(dir, "Small.png", stored(png_head(16, 16)), 100 << 20), "is larger than its 16x16 picture can need (at most "},
        // Definition files are text of a few KiB.
        {sparse_file(dir, "Main.ui", "<Window/>", 5 << 20), "5242880 bytes, more than the 4194304"},
    };
    for (const Case& c : cases) {
        const std::string message = load_error(*provider, c.path, GetParam().source);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(message.find(c.path), 0u) << "names the file: " << message;
    }
    // A picture within its header's bound is read whole.
    Raw_Data_Container c;
    // 16 x 16 RGBA pixels take 1024 raw bytes, so the bound leaves room above that for 4096. The
    // rest of the file is zeros and no real picture, which does not matter here: the provider
    // checks the size and does not decode.
    const std::string fits = sparse_file(dir, "Fits.png", stored(png_head(16, 16)), 4096);
    provider->load_raw_data_container(fits, c);
    EXPECT_EQ(c.get_size(), 4096);
    provider->unload_raw_data_container(c);
#endif
}

TEST_P(Both_Providers, ReadsWholeFileAndGivesItBack)
{
    Scratch_Dir dir;
    auto provider = GetParam().make();
    // The explicit length keeps the zero byte in the middle. Together with the CR LF it shows that
    // reading neither stops at a zero nor translates line ends.
    std::string bytes("abc\0def\r\n", 9);
    const std::string path = dir.write("plain.txt", bytes);
    Raw_Data_Container c;
    provider->load_raw_data_container(path, c);
    EXPECT_EQ(bytes_of(c), bytes);
    provider->unload_raw_data_container(c);
    // Unloading resets both pointer and size, so the container is as good as new and can be loaded
    // again.
    EXPECT_EQ(c.get_data_ptr(), nullptr);
    EXPECT_EQ(c.get_size(), 0);
}

TEST_P(Both_Providers, AcceptsZeroLengthFile)
{
    Scratch_Dir dir;
    auto provider = GetParam().make();
    // An empty .png has no signature, yet it is accepted rather than refused as not being a PNG.
    // Only the size is checked, so nothing is promised about the pointer.
    for (const char* name : {"empty.txt", "empty.png", "empty.sprite"}) {
        Raw_Data_Container c;
        provider->load_raw_data_container(dir.write(name, ""), c);
        EXPECT_EQ(c.get_size(), 0) << name;
        provider->unload_raw_data_container(c);
    }
}

// The generator puts the kind's name into the test name in place of an index. Google Test needs
// these names to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Providers, Both_Providers, ::testing::ValuesIn(provider_kinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Default_Resource_Provider, ReturnsScrambledSpriteByteForByte)
{
    Scratch_Dir dir;
    // Even with a .sprite name, the plain provider must hand back the stored bytes without
    // unscrambling them.
    const std::string stored = scrambled("<Sprites/>", Encrypt_Resource_Provider::default_key);
    Default_Resource_Provider provider;
    Raw_Data_Container c;
    provider.load_raw_data_container(dir.write("a.sprite", stored), c);
    EXPECT_EQ(bytes_of(c), stored);
    provider.unload_raw_data_container(c);
}

TEST(Encrypt_Resource_Provider, UnscramblesOnlyExactSpriteAndPngExtensions)
{
    struct Case {
        const char* name;
        bool unscrambled;
    };
    // The match is case-sensitive and looks at the last extension of the file name alone. In
    // d.png/a.font the folder's .png does not count, and a.png.bak ends in .bak.
    const Case cases[] = {
        {"a.png", true},          {"a.sprite", true},        {"a.PNG", false},
        {"a.Sprite", false},      {"a.png.bak", false},      {"a.ui", false},
        {"pngs/a", false},        {"d.png/a.font", false},   {"d.sprite/a.png", true},
        {"noext", false},         {"a.spritex", false},      {"a.pn", false},
    };
    Scratch_Dir dir;
    Encrypt_Resource_Provider provider;
    // These 43 bytes are no PNG, but a.png still loads: the refusal by first bytes seen with the
    // 100 MiB file does not touch a small one.
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    const std::string stored = scrambled(plain, provider.get_key());
    for (const Case& c : cases) {
        Raw_Data_Container data;
        provider.load_raw_data_container(dir.write(c.name, stored), data);
        // For the other names the bytes come back as stored, still scrambled.
        EXPECT_EQ(bytes_of(data), c.unscrambled ? plain : stored) << c.name;
        provider.unload_raw_data_container(data);
    }
}

TEST(Encrypt_Resource_Provider, KeyRepeatsFromPositionZero)
{
    // Pins the default, because data stored under one key comes out wrong under another.
    EXPECT_STREQ(Encrypt_Resource_Provider::default_key, "q7mzr2tkvbh5pxwa");
    Scratch_Dir dir;
    Encrypt_Resource_Provider provider;
    // One byte longer than the 16-byte key, so that the wrap-around shows.
    const std::string stored(17, '\0');
    Raw_Data_Container c;
    provider.load_raw_data_container(dir.write("k.png", stored), c);
    // Zero bytes XOR the key give the key itself, and the 17th byte the key's first.
    EXPECT_EQ(bytes_of(c), std::string("q7mzr2tkvbh5pxwa") + "q");
    provider.unload_raw_data_container(c);
}

TEST(Encrypt_Resource_Provider, KeyIsASetting)
{
    Scratch_Dir dir;
    const std::string key = "0123456789abcdef";
    Encrypt_Resource_Provider provider(key);
    EXPECT_EQ(provider.get_key(), key);
    const std::string plain = "\x89PNG\r\n\x1a\n and more";
    Raw_Data_Container c;
    // The file is scrambled with the custom key, so it reads back correctly only if the provider
    // uses that key and not the default.
    provider.load_raw_data_container(dir.write("b.png", scrambled(plain, key)), c);
    EXPECT_EQ(bytes_of(c), plain);
    provider.unload_raw_data_container(c);

    // Lengths 0, 5 and 17 are all refused, the last being just one over 16. A refused key leaves
    // the current one in place.
    for (const char* bad : {"", "short", "0123456789abcdefg"}) {
        EXPECT_THROW(provider.set_key(bad), kive::resource_error) << bad;
        EXPECT_EQ(provider.get_key(), key);
    }
}

TEST(Raw_Data_Container, EitherProviderTakesBackTheOthersBytes)
{
    Scratch_Dir dir;
    const std::string path = dir.write("x.bin", "12345");
    Default_Resource_Provider plain;
    Encrypt_Resource_Provider scrambling;
    Raw_Data_Container c;
    plain.load_raw_data_container(path, c);
    // A container may be given back through a provider other than the one that filled it, so
    // callers need not remember which one did. Both directions are tried with the same container.
    scrambling.unload_raw_data_container(c);
    EXPECT_EQ(c.get_data_ptr(), nullptr);
    scrambling.load_raw_data_container(path, c);
    plain.unload_raw_data_container(c);
    EXPECT_EQ(c.get_size(), 0);
}

TEST(Raw_Data_Container, MoveHandsOverOwnership)
{
    Scratch_Dir dir;
    Default_Resource_Provider provider;
    Raw_Data_Container a;
    provider.load_raw_data_container(dir.write("m.bin", "xyz"), a);
    Raw_Data_Container b(std::move(a));
    // The moved-from container is left empty, so only one of the two ever owns the bytes and they
    // are freed once.
    EXPECT_EQ(a.get_data_ptr(), nullptr);
    EXPECT_EQ(bytes_of(b), "xyz");
    Raw_Data_Container c;
    // Covers move assignment, where the construction above covered the move constructor.
    c = std::move(b);
    EXPECT_EQ(bytes_of(c), "xyz");
    // Never given back: the container frees its bytes itself (ASan checks).
}

TEST(Path_Util, ExtensionAndDirectory)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* directory;
    };
    // Both slashes count as separators, and the directory keeps its last one. A dot in a folder
    // name gives no extension, so a/b.c/d has none, while a name that is only .png is all
    // extension. A drive prefix such as C: is left out of the directory.
    const Case cases[] = {
        {"./thumpit/ui/main.sprite", ".sprite", "./thumpit/ui/"},
        {"main.sprite", ".sprite", ""},
        {"a/b.c/d", "", "a/b.c/"},
        {"a\\b\\c.png", ".png", "a\\b\\"},
        {"C:\\data\\x.res", ".res", "\\data\\"},
        {"C:x.png", ".png", ""},
        {"archive.tar.gz", ".gz", ""},
        {".png", ".png", ""},
        {"dir/", "", "dir/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kive_utility::path_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(kive_utility::path_directory(c.path), c.directory) << c.path;
    }
}

TEST(Encrypt_Resource_Provider, ScrambleMatchesTheBytewiseDefinition)
{
    // The second key is also 16 bytes long but includes 0xFF and 0x01, so bytes with the high bit
    // set are covered too.
    for (const std::string& key : {std::string("q7mzr2tkvbh5pxwa"), std::string("\xff\x01 key of 16 b!!")}) {
        // Sizes 0 to 69 cover empty data, less than one key length, exact multiples of 16 and
        // every remainder in between; 69 is four full keys and 5 bytes.
        for (std::size_t size = 0; size < 70; ++size) {
            std::string data;
            // The values wrap at 256, for example 7 * 37 + 11 = 270 is stored as 14, which gives
            // varied bytes without a random source.
            for (std::size_t i = 0; i < size; ++i)
                data += static_cast<char>(i * 37 + 11);
            std::string expected = data;
            // The reference result, worked out one byte at a time: byte 16 meets key[0] again,
            // byte 17 key[1].
            for (std::size_t i = 0; i < size; ++i)
                expected[i] = static_cast<char>(expected[i] ^ key[i % key.size()]);
            Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(data.data()), size, key);
            EXPECT_EQ(data, expected) << size;
        }
    }
}
