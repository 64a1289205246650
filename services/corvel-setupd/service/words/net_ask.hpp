// `corvel-setupd net-ask`: a line dialogue on the console that asks the person there for this
// machine's port, address, gateway and DNS servers, brings that network up as `netup` would, keeps
// what was typed in `console-network.json` and writes the address to `--out`. Its exit status is
// the outcome: 0 up and kept, 3 the person backed out (the machine goes on with DHCP), 1 a failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-args/command.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/service/words/netup.hpp"

namespace corvel::setupd::netask {

struct NetAskArgs {
  std::filesystem::path state_dir;
  std::filesystem::path out;

  void declare(args::Args& a);
};

/// A refused answer says why, and the question is asked again.
template <class T>
using Answer = std::expected<T, std::string>;

/// "igc0       02:00:5e:00:53:01  cable connected, 2 Gb/s": name, MAC and whether a cable is in.
std::string port(const config::NicFact& nic);

/// An empty answer takes `default_port`; otherwise a number from 1 to `count`. Both count from 1.
Answer<size_t> port_answer(std::string_view answer, size_t count, size_t default_port);

struct TypedAddress {
  Ipv4Addr ip;
  uint8_t prefix_len = 0;
};

/// "192.168.1.20/24": an address that is neither its network's own nor its broadcast address.
Answer<TypedAddress> address_answer(std::string_view answer);

/// Empty for none; otherwise another address strictly inside the machine's network.
Answer<std::optional<Ipv4Addr>> gateway_answer(std::string_view answer, const TypedAddress& typed);

/// The servers of a typed line, split at commas and white space, in canonical form.
Answer<std::vector<std::string>> parse_resolvers(std::string_view line);

/// The console as the dialogue uses it: one line at a time, and text written and flushed at once.
struct Console {
  /// Without its line end and the white space around it; none at the end of input.
  std::function<Result<std::optional<std::string>>()> line;
  std::function<Result<>(std::string_view)> write;
};

/// Brings up what was typed; `netup::bring_up` on this host, or a stand-in in tests.
using BringUp = std::function<Result<>(const netup::StaticAdmin&)>;

/// The dialogue over the ports the console offers, to its exit status. Only its failure message
/// goes to standard error.
int dialogue(Console& console, const std::vector<config::NicFact>& ports, const BringUp& bring_up,
             const NetAskArgs& args);

/// The whole word, on this process's standard input and output and on this host.
int run(const NetAskArgs& args);

}  // namespace corvel::setupd::netask

namespace corvel::setupd {

extern const args::Command NET_ASK;

}  // namespace corvel::setupd
