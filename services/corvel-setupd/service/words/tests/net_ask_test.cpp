/*
 * Checks the parsers of typed answers, the line that describes a port, and the whole dialogue from
 * first prompt to exit status. The parsers are called directly with tables of answers and expected
 * refusals. The dialogue runs against Scripted, which feeds it lines and records its output, and a
 * lambda stands in for the network, so only a temporary directory is written. Prompts and refusals
 * are compared as exact text, so a change of wording in the dialogue has to be made here too.
 */
#include "corvel-setupd/service/words/net_ask.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-setupd/service/network/admin_network.hpp"
#include "corvel-setupd/service/network/console_network.hpp"

namespace corvel::setupd {
namespace {

using netask::Answer;

// Folds both outcomes into one string, so that accepted and refused answers can share a table.
template <class T>
std::string refusal(const Answer<T>& answer) {
  return answer ? "accepted" : answer.error();
}

TEST(NetAsk, RefusesAnswersWithTheirReasons) {
  const auto port = [](std::string_view answer) {
    const auto chosen = netask::port_answer(answer, 3, 2);
    return chosen ? std::to_string(*chosen) : chosen.error();
  };
  // Covers both sides of the range, a sign without digits, and a number too large for 64 bits,
  // which must be refused and not wrap round.
  for (std::string_view answer : {"0", "4", "-1", "+", "two", "99999999999999999999999"})
    EXPECT_EQ(port(answer), "type a number from 1 to 3") << answer;
  EXPECT_EQ(port(""), "2");
  // A plus sign and leading zeros are allowed in a port number.
  EXPECT_EQ(port("+2"), "2");
  EXPECT_EQ(port("02"), "2");

  // A leading zero is refused in an octet but accepted in the prefix length, as are spaces around
  // the slash. A /31 is refused because it leaves no address between the network's own and the
  // broadcast address.
  const struct {
    std::string_view answer;
    std::string_view refusal;
  } addresses[] = {
      {"192.168.1.20", "give the address with its prefix length, like 192.168.1.20/24"},
      {"192.168.1.020/24",
       "\"192.168.1.020\" is not an IPv4 address; type one like 192.168.1.20/24"},
      {"192.168.1/24", "\"192.168.1\" is not an IPv4 address; type one like 192.168.1.20/24"},
      {"192.168.1.20/31", "the prefix length is a number from 1 to 30, like 192.168.1.20/24"},
      {"192.168.1.20/0", "the prefix length is a number from 1 to 30, like 192.168.1.20/24"},
      {"192.168.1.20/x", "the prefix length is a number from 1 to 30, like 192.168.1.20/24"},
      {"192.168.1.0/24",
       "192.168.1.0 is the network's own address or its broadcast address on a /24"},
      {"192.168.1.255/24",
       "192.168.1.255 is the network's own address or its broadcast address on a /24"},
      {"192.168.1.20 / 024", "accepted"},
  };
  for (const auto& c : addresses)
    EXPECT_EQ(refusal(netask::address_answer(c.answer)), c.refusal) << c.answer;

  const auto typed = *netask::address_answer("10.0.0.5/30");
  const struct {
    std::string_view answer;
    std::string_view refusal;
  } gateways[] = {
      {"10.0.0.6", "accepted"},
      {"", "accepted"},
      {"10.0.0.4", "10.0.0.4 is not on this machine's network (10.0.0.4/30)"},
      {"10.0.0.7", "10.0.0.7 is not on this machine's network (10.0.0.4/30)"},
      {"10.0.0.5", "10.0.0.5 is this machine's own address"},
      {"10.0.0.x", "\"10.0.0.x\" is not an IPv4 address"},
  };
  for (const auto& c : gateways)
    EXPECT_EQ(refusal(netask::gateway_answer(c.answer, typed)), c.refusal) << c.answer;

  // Separators alone count as no server. The defaults that Enter takes are tested through the
  // dialogue below.
  EXPECT_EQ(refusal(netask::parse_resolvers(" , ,")), "give at least one DNS server");
  EXPECT_EQ(refusal(netask::parse_resolvers("1.1.1.1, dns")), "\"dns\" is not an IPv4 address");
  EXPECT_EQ(netask::parse_resolvers("1.1.1.1, 9.9.9.9 8.8.8.8"),
            (std::vector<std::string>{"1.1.1.1", "9.9.9.9", "8.8.8.8"}));
}

TEST(NetAsk, DescribesAPortByItsCable) {
  // The speed is cut to whole gigabits, so 2500 Mb/s shows as 2 Gb/s.
  EXPECT_EQ(netask::port(
                {.name = "igc0", .mac = "02:00:5e:00:53:01", .link_up = true, .speed_mbps = 2500}),
            "igc0       02:00:5e:00:53:01  cable connected, 2 Gb/s");
  EXPECT_EQ(netask::port({.name = "e1000g0", .link_up = true, .speed_mbps = 100}),
            "e1000g0                       cable connected, 100 Mb/s");
  // The cable text starts at offset 30: 11 characters for the name column, 17 for the MAC and 2
  // spaces. An unknown speed is left out.
  EXPECT_EQ(netask::port({.name = "e1", .link_up = true}).substr(30), "cable connected");
  // The speed is not shown when there is no cable.
  EXPECT_EQ(netask::port({.name = "e1", .link_up = false, .speed_mbps = 1000}).substr(30),
            "no cable");
}

/// A console that answers from a script and keeps what was shown.
struct Scripted {
  std::deque<std::string> lines;
  std::string shown;
  // Both lambdas hold this object's address, so a Scripted must be used where it was built; a
  // copy's console would still act on the original.
  netask::Console console{.line = [this]() -> Result<std::optional<std::string>> {
                            // An exhausted script is the end of input, which is an empty optional
                            // and not an error.
                            if (lines.empty()) return std::optional<std::string>();
                            auto line = lines.front();
                            lines.pop_front();
                            return std::optional(line);
                          },
                          .write = [this](std::string_view text) -> Result<> {
                            shown += text;
                            return {};
                          }};
};

// Only e1 has a cable, which is why the dialogue offers port 2 as the default.
const std::vector<config::NicFact> PORTS = {
    {.name = "e0", .mac = "02:00:00:00:00:01", .link_up = false},
    {.name = "e1", .link_up = true, .speed_mbps = 10000},
    {.name = "e2"},
};

TEST(NetAsk, AsksAgainUntilItBringsUpAndKeepsWhatWasTyped) {
  auto dir = TempDir::create().value();
  const netask::NetAskArgs args{.state_dir = dir.path() / "state", .out = dir.path() / "address"};
  // The first round has "4" refused, takes port 2 by Enter and is dropped with "n". The second
  // round types every value for e0 and fails in bring_up. The third starts afresh on port 2.
  Scripted console{.lines = {"4", "", "192.168.1.20/24", "", "", "n",  //
                             "1", "10.0.0.5/30", "10.0.0.6", "1.1.1.1, 9.9.9.9 8.8.8.8", "", "",
                             "10.0.0.5/30", "", "", "no"}};
  std::vector<netup::StaticAdmin> brought_up;
  const netask::BringUp bring_up = [&](const netup::StaticAdmin& admin) -> Result<> {
    brought_up.push_back(admin);
    // The first attempt fails so that the test can see the dialogue report it and ask everything
    // again.
    if (brought_up.size() == 1) return fail("ipadm: address in use");
    return {};
  };
  EXPECT_EQ(netask::dialogue(console.console, PORTS, bring_up, args), 0);
  // Nothing may be left over: each scripted line has to have answered a question.
  EXPECT_TRUE(console.lines.empty());

  // ASSERT stops the test here, because the lines below index both entries. The round dropped with
  // "n" must not be among them.
  ASSERT_EQ(brought_up.size(), 2u);
  // StaticAdmin holds two resolvers, so the third one typed is not passed on.
  EXPECT_EQ(brought_up[0], (netup::StaticAdmin{.ip = "10.0.0.5",
                                               .prefix_len = 30,
                                               .gateway = "10.0.0.6",
                                               .resolvers = {"1.1.1.1", "9.9.9.9"},
                                               .link = netup::Link{"e0"}}));
  EXPECT_EQ(brought_up[1].link, netup::AdminLink(netup::Link{"e1"}));
  EXPECT_EQ(brought_up[1].resolvers, (std::array<std::string, 2>{"8.8.8.8", "8.8.4.4"}));

  // Typed lines are not echoed into shown, so each prompt runs straight into the text that follows
  // it.
  const std::string_view expected_start =
      "\nSet this machine's network address.\n\n"
      "  Network ports:\n"
      "    1) e0         02:00:00:00:00:01  no cable\n"
      "    2) e1                            cable connected, 10 Gb/s\n"
      "    3) e2                            no cable\n"
      "  Port [2]:   type a number from 1 to 3.\n"
      "  Port [2]:   Address and prefix length (like 192.168.1.20/24): "
      "  Gateway (Enter for none):   DNS servers [8.8.8.8 8.8.4.4]: \n"
      "  192.168.1.20/24 on e1, gateway none, DNS 8.8.8.8 8.8.4.4\n"
      "  Use this? Enter for yes, n to type it again, q to go back to DHCP: "
      "\nSet this machine's network address.\n\n";
  EXPECT_EQ(console.shown.substr(0, expected_start.size()), expected_start);
  // A typed gateway takes the first place among the default DNS servers, in front of 8.8.4.4.
  EXPECT_NE(
      console.shown.find("  DNS servers [10.0.0.6 8.8.4.4]: \n"
                         "  10.0.0.5/30 on e0, gateway 10.0.0.6, DNS 1.1.1.1 9.9.9.9 8.8.8.8\n"),
      std::string::npos);
  EXPECT_NE(console.shown.find("\n  That network did not come up: ipadm: address in use\n"
                               "\nSet this machine's network address.\n\n"),
            std::string::npos);

  EXPECT_EQ(read_file(args.out).value(), "10.0.0.5\n");
  // The file holds the attempt that succeeded, not the failed one. The MAC is null because e1 has
  // none in PORTS.
  EXPECT_EQ(read_file(args.state_dir / "console-network.json").value(),
            "{\n"
            "  \"link\": \"e1\",\n"
            "  \"mac\": null,\n"
            "  \"ip\": \"10.0.0.5\",\n"
            "  \"prefix_len\": 30,\n"
            "  \"gateway\": null,\n"
            "  \"resolvers\": [\n"
            "    \"8.8.8.8\",\n"
            "    \"8.8.4.4\"\n"
            "  ]\n"
            "}");
}

TEST(NetAsk, BacksOutWithoutWritingAnything) {
  auto dir = TempDir::create().value();
  const netask::NetAskArgs args{.state_dir = dir.path() / "state", .out = dir.path() / "address"};
  // ADD_FAILURE records the failure and carries on, so it can be used in a function that returns a
  // value, which FAIL cannot.
  const netask::BringUp never = [](const netup::StaticAdmin&) -> Result<> {
    ADD_FAILURE() << "brought up";
    return {};
  };
  // Three ways to status 3: no usable port, since e0 belongs to an aggregation; input that ends at
  // the gateway question; and a capital "Q" at the confirmation. The last text shown proves how
  // far each one got.
  const struct {
    std::vector<config::NicFact> ports;
    std::deque<std::string> lines;
    std::string_view last_shown;
  } cases[] = {
      {{{.name = "e0", .aggregated_into = "aggr0"}},
       {},
       "\nThis machine has no network port the installer can use.\n"},
      {{{.name = "e0"}}, {"192.168.1.20/24"}, "  Gateway (Enter for none): "},
      {{{.name = "e0"}}, {"192.168.1.20/24", "", "", "Q"}, "to go back to DHCP: "},
  };
  for (const auto& c : cases) {
    Scripted console{.lines = c.lines};
    EXPECT_EQ(netask::dialogue(console.console, netask::console_ports(c.ports), never, args), 3);
    EXPECT_TRUE(console.shown.ends_with(c.last_shown)) << console.shown;
  }
  // Checked once after all cases, which share args: not even the state directory may have been
  // created.
  EXPECT_FALSE(path_exists(args.state_dir));
  EXPECT_FALSE(path_exists(args.out));
}

}  // namespace
}  // namespace corvel::setupd
