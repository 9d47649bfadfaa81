#include "Core/net/net_SocketAddress.h"
#include "Core/net/net_Util.h"

#include "NetTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

IPAddress from_host_order(u32 a) {
    const u32 n = htonl(a);
    return IPAddress(&n, 4);
}

sockaddr_in make_sockaddr(u32 host_order_address, u16 port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(host_order_address);
    return a;
}

TEST(NetAddress, TextForms) {
    const u8 bytes[4] = {0xC0, 0xA8, 0x01, 0x02};
    const IPAddress a(bytes, 4);
    EXPECT_EQ(test::text_of(a), "192.168.1.2");
    EXPECT_EQ(a.family(), IPAddressImpl::familyIPv4);
    EXPECT_EQ(a.impl()->af(), AF_INET);
    EXPECT_EQ(a.impl()->length(), 4u);
    EXPECT_EQ(test::text_of(IPAddress()), "<invalid_ip_address>");
    EXPECT_EQ(test::text_of(IPAddress::broadcast()), "255.255.255.255");

    const sockaddr_in sa = make_sockaddr(0x0A000007, 31430);
    const SocketAddress s(&sa, sizeof sa);
    EXPECT_EQ(test::text_of(s), "10.0.0.7:31430");
    EXPECT_EQ(s.length(), 16u);
    EXPECT_EQ(s.af(), AF_INET);
    EXPECT_EQ(s.impl()->port(), htons(31430));
    EXPECT_EQ(std::memcmp(s.addr(), &sa, sizeof sa), 0);
    EXPECT_EQ(test::text_of(SocketAddress::none()), "255.255.255.255:0");
    EXPECT_EQ(SocketAddress::none().af(), AF_INET);
    const sockaddr_in top = make_sockaddr(0xFFFFFFFF, 65535);
    EXPECT_EQ(test::text_of(SocketAddress(&top, sizeof top)), "255.255.255.255:65535");
}

TEST(NetAddress, WrongLengthsGiveInvalidAddresses) {
    test::AssertRecorder recorder;
    const u8 bytes[16] = {};
    const IPAddress a(bytes, 16);
    EXPECT_TRUE(recorder.fired("length == sizeof( struct in_addr )"));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.family(), 0);
    const SocketAddress s(bytes, 8);
    EXPECT_TRUE(recorder.fired("Invalid address length passed to SocketAddress()"));
    EXPECT_FALSE(s.valid());
    // Asked anyway, it answers nothing rather than touching missing memory.
    recorder.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.addr(), nullptr);
    EXPECT_TRUE(recorder.fired("_impl"));
}

TEST(NetAddress, CopiesShareTheImplementation) {
    const sockaddr_in sa = make_sockaddr(0x7F000001, 80);
    SocketAddress* first = new SocketAddress(&sa, sizeof sa);
    SocketAddress copy(*first);
    EXPECT_EQ(copy.impl(), first->impl());
    EXPECT_EQ(copy.impl()->reference_count(), 2);
    delete first;
    EXPECT_EQ(test::text_of(copy), "127.0.0.1:80");
    EXPECT_EQ(copy.impl()->reference_count(), 1);
    SocketAddress other;
    other = copy;
    other = other;
    EXPECT_EQ(copy.impl()->reference_count(), 2);
    other = SocketAddress();
    EXPECT_EQ(copy.impl()->reference_count(), 1);

    IPAddress host = copy.impl()->host();
    test::LogSession log;
    host.error(netError, "Interrupted\n");
    IPAddress host_copy = host;
    EXPECT_EQ(host_copy.impl(), host.impl());
    EXPECT_TRUE(host_copy.ok()); // a copy shares the implementation, not the error state
    EXPECT_EQ(test::text_of(host_copy), "127.0.0.1");
}

TEST(NetAddress, DocumentedPredicateEdges) {
    auto site = [](u32 a) { return from_host_order(a).impl()->is_site_local(); };
    EXPECT_FALSE(site(0xAC0FFFFF));                                   // 172.15.255.255
    EXPECT_TRUE(site(0xAC100000));                                    // 172.16.0.0
    EXPECT_TRUE(site(0xAC1FFFFF));                                    // 172.31.255.255
    EXPECT_FALSE(from_host_order(0xEE000001).impl()->is_global_mc()); // 238.0.0.1
    EXPECT_TRUE(from_host_order(0xEE000000).impl()->is_global_mc());  // 238.0.0.0
    EXPECT_TRUE(from_host_order(0x7F000001).impl()->is_loopback());
    EXPECT_FALSE(from_host_order(0x7F000002).impl()->is_loopback()); // exactly 127.0.0.1
    const IPAddress any = from_host_order(0x08080808);
    EXPECT_TRUE(any.impl()->is_ipv4_compatible());
    EXPECT_TRUE(any.impl()->is_ipv4_mapped());
    EXPECT_FALSE(from_host_order(0xE0000001).impl()->is_node_local_mc());
}

// Each predicate against the ranges that define it, decided by Python's ipaddress module.
TEST(NetAddress, PredicatesAgreeWithPythonOnRangeMembership) {
    struct Predicate {
        const char* name;
        bool (*test)(const IPAddressImpl&);
        const char* python; // an expression over ip
    };
    const Predicate predicates[] = {
        {"wildcard", [](const IPAddressImpl& a) { return a.is_wildcard(); }, "ip == A('0.0.0.0')"},
        {"broadcast", [](const IPAddressImpl& a) { return a.is_broadcast(); }, "ip == A('255.255.255.255')"},
        {"multicast", [](const IPAddressImpl& a) { return a.is_multicast(); }, "ip in N('224.0.0.0/4')"},
        {"link_local", [](const IPAddressImpl& a) { return a.is_link_local(); }, "ip in N('169.254.0.0/16')"},
        {"site_local", [](const IPAddressImpl& a) { return a.is_site_local(); },
         "ip in N('10.0.0.0/8') or ip in N('172.16.0.0/12') or ip in N('192.168.0.0/16')"},
        {"well_known_mc", [](const IPAddressImpl& a) { return a.is_well_known_mc(); }, "ip in N('224.0.0.0/24')"},
        {"link_local_mc", [](const IPAddressImpl& a) { return a.is_link_local_mc(); }, "ip in N('224.0.0.0/8')"},
        {"site_local_mc", [](const IPAddressImpl& a) { return a.is_site_local_mc(); }, "ip in N('239.255.0.0/16')"},
        {"org_local_mc", [](const IPAddressImpl& a) { return a.is_org_local_mc(); }, "ip in N('239.192.0.0/16')"},
        {"global_mc", [](const IPAddressImpl& a) { return a.is_global_mc(); },
         "A('224.0.1.0') <= ip <= A('238.0.0.0')"},
    };
    // Boundaries of every range and their neighbours, plus random addresses.
    std::vector<u32> addresses;
    const u32 edges[] = {0x00000000, 0xFFFFFFFF, 0xE0000000, 0xF0000000, 0xA9FE0000, 0xA9FF0000, 0x0A000000,
                         0x0B000000, 0xAC100000, 0xAC200000, 0xC0A80000, 0xC0A90000, 0xE0000100, 0xE1000000,
                         0xEFFF0000, 0xF0000000, 0xEFC00000, 0xEFC10000, 0xEE000001, 0x7F000001};
    for (u32 e : edges)
        for (u32 d : {0xFFFFFFFFu, 0u, 1u})
            addresses.push_back(e + d);
    std::mt19937 random(20);
    for (int i = 0; i < 2000; ++i)
        addresses.push_back(random());
    for (int i = 0; i < 500; ++i)
        addresses.push_back(0xE0000000u | (random() & 0x0FFFFFFFu)); // more of the multicast block

    {
        std::ofstream script("predicates.py");
        script << "import ipaddress, sys\nA = ipaddress.ip_address\nN = ipaddress.ip_network\n"
               << "tests = [";
        for (const Predicate& p : predicates)
            script << "lambda ip: " << p.python << ",\n";
        script << "]\nfor line in sys.stdin:\n    ip = A(int(line))\n"
               << "    print(''.join('1' if t(ip) else '0' for t in tests))\n";
        std::ofstream input("addresses.txt");
        for (u32 a : addresses)
            input << a << "\n";
    }
    FILE* pipe = popen("python3 predicates.py < addresses.txt", "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> expected;
    char line[64];
    while (std::fgets(line, sizeof line, pipe))
        expected.emplace_back(line, std::strcspn(line, "\n"));
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(expected.size(), addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
        const IPAddress a = from_host_order(addresses[i]);
        for (size_t p = 0; p < std::size(predicates); ++p)
            EXPECT_EQ(predicates[p].test(*a.impl()), expected[i][p] == '1')
                << test::text_of(a) << " " << predicates[p].name;
    }
}

TEST(NetAddress, MaskCombinesTheAddressWithTheSetBits) {
    IPv4AddressImpl* address = static_cast<IPv4AddressImpl*>(from_host_order(0xC0A8014D).impl()->clone());
    ASSERT_NE(address, nullptr);
    const IPAddress mask = from_host_order(0xFFFFFF00), set = from_host_order(0x000000FF);
    address->mask(mask.impl(), set.impl());
    NetAddressText text;
    address->to_string(text);
    EXPECT_STREQ(text.text(), "192.168.1.255");

    test::AssertRecorder recorder;
    address->mask(nullptr, set.impl());
    address->mask(mask.impl(), nullptr);
    EXPECT_TRUE(recorder.fired("mask"));
    EXPECT_TRUE(recorder.fired("set"));
    address->to_string(text);
    EXPECT_STREQ(text.text(), "192.168.1.255");
    address->release();
}

TEST(NetAddress, ResolveIPv4) {
    u8 out[16];
    std::memset(out, 0xAB, sizeof out);
    ASSERT_TRUE(NetUtil::resolve_ipv4("localhost", SOCK_STREAM, out));
    sockaddr_in a;
    std::memcpy(&a, out, sizeof a);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(a.sin_port, 0);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x7F000001u);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(out[i], 0) << i;

    ASSERT_TRUE(NetUtil::resolve_ipv4("127.0.0.1", SOCK_DGRAM, out));
    // IPv6 only, unresolvable and missing names leave the output untouched.
    std::memset(out, 0xAB, sizeof out);
    EXPECT_FALSE(NetUtil::resolve_ipv4("::1", SOCK_STREAM, out));
    EXPECT_FALSE(NetUtil::resolve_ipv4("name.invalid", SOCK_STREAM, out));
    EXPECT_FALSE(NetUtil::resolve_ipv4(nullptr, SOCK_STREAM, out));
    for (u8 b : out)
        EXPECT_EQ(b, 0xAB);
}

} // namespace
