// The allocators: the edges a reader of the rules would check by hand, the agreement with an
// independent oracle over many random blocks and taken sets, and the bound on a walk's cost.
#include "corveld-store/net/allocate.hpp"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// Checks the address allocators three ways: by hand-picked edges, against an independent oracle,
// and by counting lookups. The small helpers turn literals into blocks and addresses, and an
// answer into text, so that the tables and the oracle's replies can be compared as plain strings.
// The random test draws blocks, taken sets and bounds, answers them in process, and keeps
// questions and answers in two arrays with matching indexes. It then sends the questions as one
// batch to a Python script and compares the replies line by line.
Cidr block(std::string_view text) {
  return Cidr::parse(text).value();
}
Ipv4Addr v4(std::string_view text) {
  return Ipv4Addr::parse(text).value();
}
Ipv6Addr v6(std::string_view text) {
  return Ipv6Addr::parse(text).value();
}
// Turns an optional address into text, with "none" for an empty one, so that exhaustion compares
// like any other answer. The oracle's null becomes the same word further down.
std::string shown(const auto& answer) {
  return answer ? answer->to_string() : "none";
}

TEST(Allocate, NicAddressesSkipTheNetworkTheGatewayAndTheBroadcast) {
  const std::set<Ipv4Addr> none4;
  const std::set<Ipv6Addr> none6;
  const struct {
    std::string_view block, taken, held_out, want;
  } v4_cases[] = {
      {"10.0.0.0/24", "", "", "10.0.0.2"},
      {"10.0.0.77/24", "", "", "10.0.0.2"},
      {"10.0.0.0/24", "", "10.0.0.2", "10.0.0.3"},
      {"10.0.0.0/30", "", "", "10.0.0.2"},
      {"10.0.0.0/30", "10.0.0.2", "", "none"},
      {"10.0.0.0/31", "", "", "none"},
      {"10.0.0.0/32", "", "", "none"},
      {"0.0.0.0/0", "", "", "0.0.0.2"},
      {"255.255.255.252/30", "", "", "255.255.255.254"},
  };
  for (const auto& c : v4_cases) {
    // An empty text in the taken or held_out column means that the case has no such address, so
    // the parser never sees it.
    std::set<Ipv4Addr> taken;
    if (!c.taken.empty()) taken.insert(v4(c.taken));
    const auto held = c.held_out.empty() ? std::nullopt : std::optional(v4(c.held_out));
    EXPECT_EQ(shown(allocate_nic_ipv4(block(c.block), taken, held)), c.want) << c.block;
  }

  EXPECT_EQ(shown(allocate_nic_ipv6(block("fd00::/64"), none6, {})), "fd00::2");
  // IPv6 has no broadcast address, so the last address of a block can be handed out. A /126 holds
  // offsets 0 to 3, and with ::2 taken the answer is ::3.
  EXPECT_EQ(shown(allocate_nic_ipv6(block("fd00::/126"), std::set{v6("fd00::2")}, {})), "fd00::3");
  EXPECT_EQ(shown(allocate_nic_ipv6(block("fd00::/127"), none6, {})), "none");
  EXPECT_EQ(shown(allocate_nic_ipv6(block("fd00::/128"), none6, {})), "none");
  // This block ends at the top of the address space. The walk starts at fffe, finds it taken and
  // must still reach ffff, the highest value 128 bits can hold.
  EXPECT_EQ(shown(allocate_nic_ipv6(block("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc/126"),
                                    std::set{v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe")}, {})),
            "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
  // A block of the other family gives no address rather than an error.
  EXPECT_EQ(shown(allocate_nic_ipv4(block("fd00::/64"), none4, {})), "none");
}

// A preferred address is kept only when it lies in the block, is neither taken nor held out, and
// is not the network, gateway or broadcast address. Otherwise the answer falls back to the lowest
// free one, here 10.0.0.2.
TEST(Allocate, StickyKeepsThePreferredAddressOnlyWhileItMayBeHandedOut) {
  const auto net = block("10.0.0.0/24");
  const std::set<Ipv4Addr> taken{v4("10.0.0.9")};
  const struct {
    std::string_view preferred, want;
  } cases[] = {
      {"10.0.0.50", "10.0.0.50"}, {"10.0.0.9", "10.0.0.2"}, {"10.0.1.50", "10.0.0.2"},
      {"10.0.0.255", "10.0.0.2"}, {"10.0.0.0", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"},
      {"10.0.0.7", "10.0.0.2"},  // the held-out address
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(allocate_nic_ipv4_sticky(net, taken, v4(c.preferred), v4("10.0.0.7"))), c.want)
        << c.preferred;
  }
  EXPECT_EQ(shown(allocate_nic_ipv4_sticky(net, taken, std::nullopt, std::nullopt)), "10.0.0.2");
}

// Both ends of a window are inclusive, so .10 to .20 is eleven addresses, and the window is
// exhausted only when all eleven are taken.
TEST(Allocate, RangesKeepToTheirWindow) {
  const auto net = block("192.0.2.0/24");
  std::set<Ipv4Addr> all_eleven;
  for (uint32_t i = 10; i <= 20; ++i) all_eleven.insert(Ipv4Addr{v4("192.0.2.0").bits + i});
  const std::set<Ipv4Addr> none;
  EXPECT_EQ(shown(allocate_ipv4_in_range(net, v4("192.0.2.10"), v4("192.0.2.20"), none)),
            "192.0.2.10");
  EXPECT_EQ(shown(allocate_ipv4_in_range(net, v4("192.0.2.10"), v4("192.0.2.20"), all_eleven)),
            "none");
  // A window whose start lies above its end is empty; the bounds are not swapped.
  EXPECT_EQ(shown(allocate_ipv4_in_range(net, v4("192.0.2.20"), v4("192.0.2.10"), none)), "none");
  // Without bounds the window is the block's own usable range, so the answer is .2. The next case
  // shows that naming the broadcast address as a bound does not make it available.
  EXPECT_EQ(shown(allocate_ipv4_in_range(net, {}, {}, none)), "192.0.2.2");
  EXPECT_EQ(shown(allocate_ipv4_in_range(net, v4("192.0.2.255"), v4("192.0.2.255"), none)), "none");

  const auto net6 = block("fd00::/64");
  const std::set<Ipv6Addr> none6;
  // A start on the gateway is moved past it, to ::2. A start outside the block, as in fd01::10
  // below, yields nothing.
  EXPECT_EQ(shown(allocate_ipv6_in_range(net6, v6("fd00::1"), {}, none6)), "fd00::2");
  EXPECT_EQ(shown(allocate_ipv6_in_range(net6, v6("fd00::10"), v6("fd00::20"), none6)), "fd00::10");
  EXPECT_EQ(shown(allocate_ipv6_in_range(net6, v6("fd01::10"), {}, none6)), "none");
  EXPECT_EQ(shown(allocate_ipv6_in_range(net6, v6("fd00::10"), v6("fd00::f"), none6)), "none");
}

// A slot is granted only if another free address remains afterwards. A /29 has .2 to .6, so taking
// .2 leaves four. A /30 has only .2 and is refused as too small, while a /31 has no candidate at
// all and gets a different text.
TEST(Allocate, APlatformSlotLeavesAnAddressForInstances) {
  const auto id = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();
  const std::set<Ipv4Addr> none;
  EXPECT_EQ(pick_platform_slot_v4(block("10.0.0.0/29"), none, id).value(), v4("10.0.0.2"));

  auto too_small = pick_platform_slot_v4(block("10.0.0.0/30"), none, id);
  ASSERT_FALSE(too_small);
  ASSERT_TRUE(too_small.error().find<StoreError>());
  EXPECT_EQ(too_small.error().message(),
            "conflict: subnet 7d444840-9dc0-11d1-b245-5ffdce74fad2 is too small to spare an "
            "address for a platform zone; reserving one would leave nothing for instances");
  EXPECT_EQ(pick_platform_slot_v4(block("10.0.0.0/31"), none, id).error().message(),
            "conflict: subnet 7d444840-9dc0-11d1-b245-5ffdce74fad2 has no free address to reserve "
            "for a platform zone");
  // An IPv6 /126 is large enough where an IPv4 /30 is not, because ::3 is usable too and remains
  // for instances.
  EXPECT_EQ(pick_platform_slot_v6(block("fd00::/126"), std::set<Ipv6Addr>{}, id).value(),
            v6("fd00::2"));
  EXPECT_FALSE(pick_platform_slot_v6(block("fd00::/127"), std::set<Ipv6Addr>{}, id));
}

TEST(Allocate, ARangeServesOnlyWhatItDeclares) {
  Subnet range{.purposes = {}, .gateway_ipv4 = v4("203.0.113.1")};
  // The lambda holds the range by reference, so the purposes assigned further down apply to the
  // later calls.
  const auto refusal = [&](AddressPurpose purpose, AddressFamily family) -> std::string {
    auto checked = check_range_serves_purpose(range, purpose, family);
    return checked ? "ok" : checked.error().message();
  };
  EXPECT_EQ(refusal(AddressPurpose::FloatingIp, AddressFamily::V4),
            "conflict: external range is not declared for floating_ip");
  EXPECT_EQ(refusal(AddressPurpose::Unknown, AddressFamily::V4),
            "conflict: cannot allocate for an unrecognized purpose");

  // Only an IPv4 gateway is set. NAT therefore passes for V4 and is refused for V6, while an
  // external IP passes for V6 without a gateway.
  range.purposes = {AddressPurpose::NatGateway, AddressPurpose::ExternalIp};
  EXPECT_EQ(refusal(AddressPurpose::NatGateway, AddressFamily::V4), "ok");
  EXPECT_EQ(refusal(AddressPurpose::NatGateway, AddressFamily::V6),
            "conflict: external range has no upstream gateway for this family");
  EXPECT_EQ(refusal(AddressPurpose::ExternalIp, AddressFamily::V6), "ok");
}

// Bounds the work by counting lookups through a predicate instead of passing a set. The window
// lies 13,107,200 addresses into the /8, so a walk that began at the start of the block would far
// exceed the 16 lookups allowed.
TEST(Allocate, AWalkCostsNoMoreThanItsWindowOrItsTakenSet) {
  uint64_t probes = 0;
  std::set<Ipv4Addr> window;
  for (uint32_t i = 0; i < 16; ++i) window.insert(Ipv4Addr{v4("10.200.0.0").bits + i});
  const TakenAddresses<Ipv4Addr> counted([&](const Ipv4Addr& address) {
    ++probes;
    return window.contains(address);
  });
  EXPECT_FALSE(
      allocate_ipv4_in_range(block("10.0.0.0/8"), v4("10.200.0.0"), v4("10.200.0.15"), counted));
  EXPECT_LE(probes, 16u);

  probes = 0;
  std::set<Ipv6Addr> taken6;
  // Takes the hundred addresses ::2 to ::65, where 65 is hexadecimal for 101, so the first free
  // one is ::66. A plain walk needs 101 lookups, one below the limit of 102.
  for (uint32_t i = 2; i < 102; ++i) taken6.insert(Ipv6Addr{v6("fd00::").bits + i});
  const TakenAddresses<Ipv6Addr> counted6([&](const Ipv6Addr& address) {
    ++probes;
    return taken6.contains(address);
  });
  EXPECT_EQ(shown(allocate_nic_ipv6(block("fd00::/64"), counted6, {})), "fd00::66");
  EXPECT_LE(probes, taken6.size() + 2);
}

// Random cases over small and large blocks of both families, the top of each address space
// included, answered by the allocators and by the oracle.
TEST(Allocate, AgreesWithAnOracleOverRandomBlocks) {
  // The fixed seed makes a failing case come back on the next run.
  std::mt19937_64 random(20261228);
  const auto pick = [&](uint64_t below) { return below ? random() % below : 0; };

  record::Array cases;
  std::vector<std::string> ours;
  // The loop ends on the number of stored cases, not on n, because skipped draws add none. The
  // parity of n alternates the two families.
  for (int n = 0; cases.size() < 10'000; ++n) {
    const bool six = n % 2;
    const int width = six ? 128 : 32;
    // A quarter of the draws take any prefix length. The rest use the eleven longest, /22 to /32
    // for IPv4, where blocks are small enough to run out.
    const int prefix =
        pick(4) == 0 ? static_cast<int>(pick(width + 1)) : width - static_cast<int>(pick(11));
    uint128 base = (uint128{random()} << 64) | random();
    if (!six) base &= 0xffffffff;
    if (pick(8) == 0) base = six ? ~uint128{0} : 0xffffffff;  // the top of the space
    const IpAddr base_address = six ? IpAddr(Ipv6Addr{base}) : IpAddr(Ipv4Addr{uint32_t(base)});
    const Cidr net{base_address, static_cast<uint8_t>(prefix)};
    const uint128 first = net.network().bits();
    // This is the last address minus the first, one less than the block's size. The size of an
    // IPv6 /0 would be 2^128, which does not fit.
    const uint128 span = net.last().bits() - first;
    // Addresses near the start, where the answers lie, and a few anywhere else.
    const auto near = [&](uint128 from, uint64_t spread) {
      const uint128 offset = pick(spread);
      return span - (from - first) < offset ? net.last().bits() : from + offset;
    };
    const auto text = [&](uint128 bits) {
      return six ? Ipv6Addr{bits}.to_string() : Ipv4Addr{uint32_t(bits)}.to_string();
    };

    std::set<uint128> taken;
    const uint64_t count = pick(40);
    // Half of the draws fall within 48 addresses of the start, to crowd the first candidates.
    // Repeated draws merge in the set, so it may hold fewer than count.
    for (uint64_t i = 0; i < count; ++i) taken.insert(near(first, pick(2) ? 48 : 1 << 20));
    record::Array taken_json;
    for (auto bits : taken) taken_json.push_back(text(bits));

    static constexpr std::string_view OPS[] = {"nic", "sticky", "range", "slot"};
    const auto op = OPS[pick(4)];
    // Only the IPv4 sticky allocator is compared here, so an IPv6 draw is dropped before anything
    // is stored.
    if (six && op == "sticky") continue;
    record::Object c{{"op", std::string(op)}, {"block", net.to_string()}, {"taken", taken_json}};
    std::optional<uint128> held, preferred, start, end;
    if (pick(2)) held = near(first, 8);
    if (pick(2)) preferred = near(first, 64);
    // A third of the cases have no start, and one in six of the others begins around the middle of
    // the block.
    if (pick(3)) start = pick(6) ? near(first, 64) : near(first + span / 2, 64);
    // The end is drawn upwards from the start, or from the first address when there is none.
    // Reversed windows thus do not occur here; the hand-written range cases cover them.
    if (pick(3)) end = near(start.value_or(first), 96);
    for (auto [key, value] :
         {std::pair{"held_out", held}, {"preferred", preferred}, {"start", start}, {"end", end}}) {
      // Values that were not drawn are left out of the question. Those drawn are sent even when
      // the operation does not use them.
      if (value) c.set(key, text(*value));
    }

    std::string answer;
    if (six) {
      std::set<Ipv6Addr> set;
      for (auto bits : taken) set.insert(Ipv6Addr{bits});
      const auto as6 = [](std::optional<uint128> bits) {
        return bits ? std::optional(Ipv6Addr{*bits}) : std::nullopt;
      };
      if (op == "nic") answer = shown(allocate_nic_ipv6(net, set, as6(held)));
      if (op == "range") answer = shown(allocate_ipv6_in_range(net, as6(start), as6(end), set));
      if (op == "slot") {
        // The all-zero id is the one spelled out in the expected refusal texts below, so the two
        // must stay alike.
        auto slot = pick_platform_slot_v6(net, set, Uuid{});
        answer = slot ? slot->to_string() : slot.error().message();
      }
    } else {
      std::set<Ipv4Addr> set;
      for (auto bits : taken) set.insert(Ipv4Addr{uint32_t(bits)});
      const auto as4 = [](std::optional<uint128> bits) {
        return bits ? std::optional(Ipv4Addr{uint32_t(*bits)}) : std::nullopt;
      };
      if (op == "nic") answer = shown(allocate_nic_ipv4(net, set, as4(held)));
      if (op == "sticky") {
        answer = shown(allocate_nic_ipv4_sticky(net, set, as4(preferred), as4(held)));
      }
      if (op == "range") answer = shown(allocate_ipv4_in_range(net, as4(start), as4(end), set));
      if (op == "slot") {
        auto slot = pick_platform_slot_v4(net, set, Uuid{});
        answer = slot ? slot->to_string() : slot.error().message();
      }
    }
    // Both arrays grow together, so one index pairs a question with our answer.
    cases.push_back(std::move(c));
    ours.push_back(std::move(answer));
  }

  std::string input;
  for (const auto& c : cases) input += record::Value(c).to_string() + "\n";
  // The script's path is relative, so the test has to run from the directory that contains tests/.
  // One process answers the whole batch, one JSON object per line, within the 60 seconds.
  auto run = run_process(
      {.argv = {"/usr/bin/python3", "tests/allocation_oracle.py"}, .input = input, .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());

  std::istringstream lines(run->out);
  std::string line;
  size_t i = 0, disagreements = 0;
  for (; std::getline(lines, line) && i < cases.size(); ++i) {
    const auto theirs = record::from_json(line).value();
    // The oracle answers null for no address and otherwise a string: an address or one of two
    // short refusals, which are expanded into the store's full texts before comparing.
    std::string want = theirs.is_null() ? "none" : std::string(*theirs.as_string());
    if (want == "no free address")
      want =
          "conflict: subnet 00000000-0000-0000-0000-000000000000 has no free address to reserve "
          "for a platform zone";
    if (want == "too small") {
      want =
          "conflict: subnet 00000000-0000-0000-0000-000000000000 is too small to spare an "
          "address for a platform zone; reserving one would leave nothing for instances";
    }
    // The counter rises only on a mismatch. The first five are printed in full and the rest only
    // counted, so a broad failure stays readable.
    if (ours[i] != want && ++disagreements <= 5) {
      ADD_FAILURE() << record::Value(cases[i]).to_string() << ": ours " << ours[i] << ", oracle "
                    << want;
    }
  }
  // Catches an oracle that stopped early, which would otherwise leave the remaining cases
  // uncompared.
  EXPECT_EQ(i, cases.size());
  EXPECT_EQ(disagreements, 0u);
}

}  // namespace
}  // namespace corvel::store
