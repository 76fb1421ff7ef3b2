// Socket_Address: the wildcard, record sizes and reading addresses and names.
#include "KivnSocketAddress.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "KivnSocketSystem.h"
#else
#include <arpa/inet.h>
#endif

#include <string>

using kivn::Socket_Address;

namespace {

// A name no resolver can take: labels are limited to 63 characters, so the
// lookup fails before any query could leave the machine.
std::string unresolvable_name()
{
    return std::string(70, 'x') + ".invalid";
}

TEST(SocketAddress, DefaultIsTheWildcardWithPortZero)
{
    Socket_Address address;
    EXPECT_TRUE(address.is_any());
    EXPECT_TRUE(address.is_port_any());
    EXPECT_TRUE(address.is_address_any());
    EXPECT_FALSE(address.is_valid());
    EXPECT_EQ(AF_INET, address.get_addr_in().sin_family);
    EXPECT_EQ("0.0.0.0", address.get_address());
    EXPECT_EQ(16u, address.get_sizeof());

    address.set_port(80);
    EXPECT_FALSE(address.is_any());
    EXPECT_FALSE(address.is_valid()); // the address is still the wildcard
    EXPECT_EQ(80, address.get_port());
    EXPECT_EQ(htons(80), address.get_addr_in().sin_port); // stored in network order
}

TEST(SocketAddress, RecordSizes)
{
    EXPECT_EQ(6u, Socket_Address::sizeof_raw());
    EXPECT_EQ(4u, Socket_Address::sizeof_address());
    EXPECT_EQ(2u, Socket_Address::sizeof_port());
    EXPECT_EQ(16u, sizeof(Socket_Address));
}

TEST(SocketAddress, CreateWithEmptyHostGivesTheWildcard)
{
    Socket_Address address;
    address.set_address("127.0.0.1");
    EXPECT_TRUE(address.create("", 80));
    EXPECT_TRUE(address.is_address_any());
    EXPECT_EQ(80, address.get_port());
}

TEST(SocketAddress, SetAddressReadsDottedTextAndLocalNames)
{
    struct Case {
        const char* text;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"127.1", true, "127.0.0.1"}, // the short forms inet_addr reads
        {"255.255.255.255", true, "255.255.255.255"},
        {"localhost", true, "127.0.0.1"},
        {"", true, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        Socket_Address address;
        address.set_address("127.0.0.2");
        EXPECT_EQ(c.ok, address.set_address(c.text)) << c.text;
        EXPECT_EQ(c.expected, address.get_address()) << c.text;
    }
}

TEST(SocketAddress, SetAddressOfAnUnknownNameFallsBackToTheWildcard)
{
    Socket_Address address;
    address.set_address("127.0.0.1");
    EXPECT_FALSE(address.set_address(unresolvable_name()));
    EXPECT_TRUE(address.is_address_any());
}

TEST(SocketAddress, SetHostnameLeavesTheAddressWhenTheNameFails)
{
    Socket_Address address;
    EXPECT_TRUE(address.set_hostname("localhost"));
    EXPECT_EQ("127.0.0.1", address.get_address());
    EXPECT_FALSE(address.set_hostname(unresolvable_name()));
    EXPECT_EQ("127.0.0.1", address.get_address());
    EXPECT_FALSE(address.set_hostname(""));
    EXPECT_EQ("127.0.0.1", address.get_address());
}

TEST(SocketAddress, ValidNeedsBothAddressAndPort)
{
    Socket_Address address;
    address.create("127.0.0.1", 0);
    EXPECT_FALSE(address.is_valid());
    EXPECT_FALSE(address.is_any());
    address.set_port(1);
    EXPECT_TRUE(address.is_valid());
    address.set_address_any();
    EXPECT_TRUE(address.is_address_any());
    EXPECT_FALSE(address.is_valid());
}

TEST(SocketAddress, CopiesTheRecordAndComparesStoredValues)
{
    sockaddr_in raw = {};
    raw.sin_family = AF_INET;
    raw.sin_port = htons(0x0102);
    raw.sin_addr.s_addr = inet_addr("127.0.0.1");
    Socket_Address a(raw);
    EXPECT_EQ(0x0102, a.get_port());
    EXPECT_EQ(inet_addr("127.0.0.1"), a.get_addr_in_addr());

    Socket_Address b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);

    // Ports compare as stored (network order): 0x0201 stored is port 0x0102,
    // 0x0102 stored is port 0x0201, so port 0x0201 sorts before port 0x0102.
    b.set_port(0x0201);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(b < a);

    // Addresses likewise: 127.0.0.1 is stored as 0x0100007F and
    // 126.0.0.2 as 0x0200007E.
    Socket_Address c;
    c.create("126.0.0.2", 0x0102);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
}

} // namespace
