/*
 * Asks at the console for a static network, brings it up, and records it. run() gathers the
 * machine's ports and supplies the real console and bring-up, and dialogue() drives the questions
 * through Questions, which hands each typed line to one of the answer functions. Those return
 * either a value or the reason to show before asking again. A step that cannot go on yields an
 * Ending, whose status becomes the exit status of the process. Nothing is written to disk until
 * the network has come up.
 */
#include "corvel-setupd/service/words/net_ask.hpp"

#include <cstdio>

#include <fcntl.h>

#include "corvel-args/args.hpp"
#include "corvel-base/descriptor.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-facts/gather.hpp"
#include "corvel-setupd/service/network/admin_network.hpp"
#include "corvel-setupd/service/network/console_network.hpp"
#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/service.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd::netask {
namespace {

constexpr std::string_view EXAMPLE = "like 192.168.1.20/24";
// These travel through Ending, dialogue() and run() to the exit status, so whoever starts the
// command can tell backing out from a failure.
constexpr int DONE = 0;
constexpr int FAILED = 1;
constexpr int BACKED_OUT = 3;

/// An unsigned decimal number, with an optional "+" before its digits.
std::optional<uint64_t> unsigned_number(std::string_view text) {
  // Only one sign is dropped: "+24" gives 24, while "++24" and "-1" fail the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !all_bytes(text, is_digit)) return std::nullopt;
  // Digits alone can still be too large for 64 bits, and then there is no number.
  const auto number = parse_int<uint64_t>(text);
  return number ? std::optional(*number) : std::nullopt;
}

// A prefix of 24 shifts out 8 bits and gives 0xFFFFFF00. Zero has its own case because shifting a
// 32-bit value by 32 is undefined; the length must not exceed 32.
uint32_t mask_of(uint8_t prefix_len) {
  return prefix_len == 0 ? 0 : ~uint32_t{0} << (32 - prefix_len);
}

std::string link_state(const config::NicFact& nic) {
  if (nic.link_up != true) return "no cable";
  if (!nic.speed_mbps) return "cable connected";
  if (*nic.speed_mbps < 1000) return fmt::format("cable connected, {} Mb/s", *nic.speed_mbps);
  return fmt::format("cable connected, {} Gb/s", *nic.speed_mbps / 1000);
}

/// What the dialogue ends with, when it does not go on.
struct Ending {
  int status;
};

/// One run of questions over the console. A step gives its value, or how the dialogue ends.
class Questions {
 public:
  // Both are kept as references, so the console and the ports must outlive this object.
  Questions(Console& console, const std::vector<config::NicFact>& ports)
      : console_(console), ports_(ports) {}

  template <class T>
  using Step = std::expected<T, Ending>;

  Step<void> say(std::string_view text) {
    // fail_with gives a bare std::unexpected<Ending>, which converts to a Step of any value type.
    if (auto written = console_.write(text); !written) return fail_with(written.error());
    return {};
  }

  /// Asks until `read` accepts the answer; the end of input backs out.
  template <class Read>
  auto ask(std::string_view label, Read read) -> Step<typename decltype(read(""))::value_type> {
    // A refused answer prints the reason from `read` and asks again. Only an accepted answer, the
    // end of input or a failing console leaves the loop.
    for (;;) {
      if (auto asked = say(fmt::format("  {}: ", label)); !asked)
        return std::unexpected(asked.error());
      auto typed = console_.line();
      if (!typed) return fail_with(typed.error());
      // A missing line means the end of input. An empty line is a present, empty string and goes
      // on to `read`, where it can select a default.
      if (!*typed) return std::unexpected(Ending{BACKED_OUT});
      auto answer = read(**typed);
      if (answer) return std::move(*answer);
      // The full stop is added here, so the reasons are written without one.
      if (auto said = say(fmt::format("  {}.\n", answer.error())); !said)
        return std::unexpected(said.error());
    }
  }

  // Needs at least one port, which dialogue() checks first. The pointer it returns refers into the
  // caller's list, and a single port is announced and taken without a question.
  Step<const config::NicFact*> choose_port() {
    if (ports_.size() == 1) {
      if (auto said = say(fmt::format("  Network port: {}\n", port(ports_[0]))); !said)
        return std::unexpected(said.error());
      return &ports_[0];
    }
    std::string list = "  Network ports:\n";
    for (size_t i = 0; i < ports_.size(); ++i)
      list += fmt::format("    {}) {}\n", i + 1, port(ports_[i]));
    if (auto said = say(list); !said) return std::unexpected(said.error());
    // The first port with a cable becomes the default, or port 1 when none has one. With the cable
    // only in the second of three ports, Enter picks 2.
    size_t default_port = 1;
    for (size_t i = 0; i < ports_.size(); ++i) {
      if (ports_[i].link_up == true) {
        default_port = i + 1;
        break;
      }
    }
    const auto chosen = ask(fmt::format("Port [{}]", default_port), [&](std::string_view answer) {
      return port_answer(answer, ports_.size(), default_port);
    });
    if (!chosen) return std::unexpected(chosen.error());
    return &ports_[*chosen - 1];
  }

  /// The last question: true to accept, false to type it all again.
  Step<bool> confirm(std::string_view summary) {
    if (auto said = say(summary); !said) return std::unexpected(said.error());
    if (auto said = say("  Use this? Enter for yes, n to type it again, q to go back to DHCP: ");
        !said)
      return std::unexpected(said.error());
    auto typed = console_.line();
    if (!typed) return fail_with(typed.error());
    if (!*typed || **typed == "q" || **typed == "Q") return std::unexpected(Ending{BACKED_OUT});
    // Enter arrives as an empty string, which is neither "n" nor "N", and so accepts.
    return **typed != "n" && **typed != "N";
  }

  // Reports on standard error rather than through console_, so the report does not go through a
  // console that has just failed. dialogue() also uses it when recording fails.
  std::unexpected<Ending> fail_with(const Error& error) {
    cli::eprint_raw(fmt::format("corvel-setupd net-ask: {}\n", error.joined()));
    return std::unexpected(Ending{FAILED});
  }

 private:
  Console& console_;
  const std::vector<config::NicFact>& ports_;
};

// The state directory must exist before save() puts the network there. The --out file comes last,
// so a failed save leaves it untouched.
Result<> record(const NetAskArgs& args, const ConsoleNetwork& network) {
  TRY(make_directories(args.state_dir).context("create {}", args.state_dir));
  TRY(save(args.state_dir, network));
  // The inner function gathers the early returns of opening and writing, so that both errors get
  // the same "write" context.
  return [&]() -> Result<> {
    auto file = TRY(open_file(args.out, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return write_all(file.get(), network.ip + "\n");
  }()
                      .context("write {}", args.out);
}

// Separates three outcomes: an error, no value at the end of input, and a trimmed line that may be
// empty.
Result<std::optional<std::string>> stdin_line() {
  std::string line;
  // An int, because EOF has to differ from every byte value; in a char, the byte 0xFF could pass
  // for it.
  int c;
  while ((c = std::getc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // getc returns EOF for a read error as well as for the end of input, so the error is ruled out
  // first.
  if (std::ferror(stdin)) return last_os_error().context("read the console");
  // Text before the end of input without a newline still counts as a line, and only the next call
  // reports the end.
  if (c == EOF && line.empty()) return std::optional<std::string>();
  if (!is_valid_utf8(line)) return fail("the console gave a line that is not UTF-8");
  return std::optional<std::string>(trim(line));
}

Result<> stdout_write(std::string_view text) {
  // The prompts end without a newline, so without the flush they could sit in the buffer while the
  // program waits for an answer.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return last_os_error().context("write to the console");
  return {};
}

}  // namespace

void NetAskArgs::declare(args::Args& a) {
  a.add(state_dir, "--state-dir <DIR>",
        "The installer's state directory, which keeps what was typed");
  a.add(out, "--out <FILE>", "Write the address here");
}

std::string port(const config::NicFact& nic) {
  // The fixed widths line the ports up in the list, and a port without a MAC address keeps a blank
  // column.
  return fmt::format("{:<10} {:<18} {}", nic.name, nic.mac.value_or(""), link_state(nic));
}

Answer<size_t> port_answer(std::string_view answer, size_t count, size_t default_port) {
  if (answer.empty()) return default_port;
  const auto number = unsigned_number(answer);
  // Numbers start at 1, as in the printed list. The comparison is done before the cast, so a huge
  // number is refused rather than cut down to a valid one.
  if (!number || *number < 1 || *number > count)
    return std::unexpected(fmt::format("type a number from 1 to {}", count));
  return static_cast<size_t>(*number);
}

Answer<TypedAddress> address_answer(std::string_view answer) {
  const auto halves = split_once(answer, "/");
  if (!halves)
    return std::unexpected(fmt::format("give the address with its prefix length, {}", EXAMPLE));
  const auto ip = Ipv4Addr::parse(trim(halves->first));
  if (!ip)
    return std::unexpected(
        fmt::format("{} is not an IPv4 address; type one {}", quote(halves->first), EXAMPLE));
  const auto prefix_len = unsigned_number(trim(halves->second));
  // A /31 or /32 would leave no address between the network's own and the broadcast address. The
  // upper limit also makes the cast to uint8_t below lossless.
  if (!prefix_len || *prefix_len < 1 || *prefix_len > 30)
    return std::unexpected(fmt::format("the prefix length is a number from 1 to 30, {}", EXAMPLE));
  const TypedAddress typed{.ip = *ip, .prefix_len = static_cast<uint8_t>(*prefix_len)};
  const uint32_t mask = mask_of(typed.prefix_len);
  if (ip->bits == (ip->bits & mask) || ip->bits == (ip->bits | ~mask))
    return std::unexpected(
        fmt::format("{} is the network's own address or its broadcast address on a /{}",
                    ip->to_string(), typed.prefix_len));
  return typed;
}

Answer<std::optional<Ipv4Addr>> gateway_answer(std::string_view answer, const TypedAddress& typed) {
  // An accepted answer that holds no gateway, unlike the errors below, which make the question
  // come again.
  if (answer.empty()) return std::optional<Ipv4Addr>();
  const auto gateway = Ipv4Addr::parse(answer);
  if (!gateway) return std::unexpected(fmt::format("{} is not an IPv4 address", quote(answer)));
  if (*gateway == typed.ip)
    return std::unexpected(fmt::format("{} is this machine's own address", gateway->to_string()));
  const uint32_t mask = mask_of(typed.prefix_len);
  const uint32_t network = typed.ip.bits & mask;
  const uint32_t broadcast = typed.ip.bits | ~mask;
  if (gateway->bits <= network || gateway->bits >= broadcast)
    return std::unexpected(fmt::format("{} is not on this machine's network ({}/{})",
                                       gateway->to_string(), Ipv4Addr{network}.to_string(),
                                       typed.prefix_len));
  return std::optional(*gateway);
}

// One bad piece refuses the whole line, so a partly read list is never returned. The servers keep
// the order in which they were typed.
Answer<std::vector<std::string>> parse_resolvers(std::string_view line) {
  const auto pieces = resolver_pieces(line);
  if (pieces.empty()) return std::unexpected(std::string("give at least one DNS server"));
  std::vector<std::string> servers;
  for (const auto& piece : pieces) {
    const auto server = Ipv4Addr::parse(piece);
    if (!server) return std::unexpected(fmt::format("{} is not an IPv4 address", quote(piece)));
    servers.push_back(server->to_string());
  }
  return servers;
}

int dialogue(Console& console, const std::vector<config::NicFact>& ports, const BringUp& bring_up,
             const NetAskArgs& args) {
  Questions questions(console, ports);
  const auto ended = [](const Ending& ending) { return ending.status; };
  // choose_port() needs a port to offer, so a machine without one is told so and ends as if the
  // person had backed out.
  if (ports.empty()) {
    auto said = questions.say("\nThis machine has no network port the installer can use.\n");
    return said ? BACKED_OUT : ended(said.error());
  }
  // Answering "n" or a network that does not come up starts again at the port question, with none
  // of the earlier answers kept.
  for (;;) {
    if (auto said = questions.say("\nSet this machine's network address.\n\n"); !said)
      return ended(said.error());
    const auto chosen = questions.choose_port();
    if (!chosen) return ended(chosen.error());
    const auto address =
        questions.ask("Address and prefix length (like 192.168.1.20/24)",
                      [](std::string_view answer) { return address_answer(answer); });
    if (!address) return ended(address.error());
    const auto gateway = questions.ask("Gateway (Enter for none)", [&](std::string_view answer) {
      return gateway_answer(answer, *address);
    });
    if (!gateway) return ended(gateway.error());
    std::vector<std::string> known;
    // The gateway is passed to two_resolvers as a known server when it works out the defaults
    // offered for DNS.
    if (*gateway) known.push_back((*gateway)->to_string());
    const auto defaults = storage::two_resolvers(known);
    const auto resolvers =
        questions.ask(fmt::format("DNS servers [{} {}]", defaults[0], defaults[1]),
                      [&](std::string_view answer) -> Answer<std::vector<std::string>> {
                        if (answer.empty())
                          return std::vector<std::string>(defaults.begin(), defaults.end());
                        return parse_resolvers(answer);
                      });
    if (!resolvers) return ended(resolvers.error());

    const config::NicFact& nic = **chosen;
    const ConsoleNetwork network{
        .link = nic.name,
        .mac = nic.mac,
        .ip = address->ip.to_string(),
        .prefix_len = address->prefix_len,
        .gateway = *gateway ? std::optional((*gateway)->to_string()) : std::nullopt,
        .resolvers = *resolvers};
    const auto accepted = questions.confirm(
        fmt::format("\n  {}/{} on {}, gateway {}, DNS {}\n", network.ip, network.prefix_len,
                    network.link, network.gateway.value_or("none"), join(network.resolvers, " ")));
    if (!accepted) return ended(accepted.error());
    if (!*accepted) continue;

    // The record keeps the DNS servers as they were accepted, while the network brought up takes
    // what two_resolvers makes of them.
    const netup::StaticAdmin admin{.ip = network.ip,
                                   .prefix_len = network.prefix_len,
                                   .gateway = network.gateway,
                                   .resolvers = storage::two_resolvers(network.resolvers),
                                   .link = netup::Link{network.link}};
    if (auto up = bring_up(admin); !up) {
      const auto said =
          questions.say(fmt::format("\n  That network did not come up: {}\n", up.error().joined()));
      if (!said) return ended(said.error());
      continue;
    }
    // The network is already up here, so a failed record ends the dialogue with FAILED instead of
    // asking everything again.
    if (auto kept = record(args, network); !kept)
      return ended(questions.fail_with(kept.error()).error());
    return DONE;
  }
}

int run(const NetAskArgs& args) {
  Console console{.line = stdin_line, .write = stdout_write};
  const auto facts = corvel_facts::gather();
  if (!facts) {
    cli::eprint_raw(
        fmt::format("corvel-setupd net-ask: {}\n",
                    facts.error().context("read this machine's network ports").joined()));
    return FAILED;
  }
  const BringUp bring_up = [](const netup::StaticAdmin& admin) -> Result<> {
    // The host is opened anew for each attempt. A failure to open it is shown as a network that
    // did not come up, and the questions begin again.
    const auto host = std::make_shared<host_resources::resources::RealHost>(TRY(open_host()));
    return netup::bring_up(host, admin, Duration::zero());
  };
  return dialogue(console, console_ports(facts->nics), bring_up, args);
}

}  // namespace corvel::setupd::netask

namespace corvel::setupd {
namespace {

Result<> net_ask_word(Process& process, const netask::NetAskArgs& args) {
  // run() has already printed its own errors, so the word returns success and lets the status
  // speak.
  process.status = netask::run(args);
  return {};
}

}  // namespace

constinit const args::Command NET_ASK = args::command<net_ask_word>(
    "corvel-setupd net-ask",
    "Ask at the console for this machine's address, gateway, and DNS servers, and bring that "
    "network up. Writes the address to --out and exits 0; exits 3 when the person backs out; exits "
    "1 when the console cannot be read.");

}  // namespace corvel::setupd
