/*
 * Turns the command line into ServiceArgs and works out the names the service goes by. declare()
 * ties each option to a field, with its help text and any default. ListenAddress::parse reads the
 * listen option's form of address and to_string() writes it back. certificate_names() is for use
 * after parsing, as it chooses from the advertised names and the listen address.
 */
#include "corvel-setupd/service/args.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corvel::setupd {

Result<ListenAddress> ListenAddress::parse(std::string_view text) {
  const auto invalid = [] { return fail("invalid socket address syntax"); };
  std::string_view host;
  std::string_view port;
  // The bracket decides the family. "[::]:8443" has "]:" at index 3, so the host is the 2
  // characters "::" and the port starts at index 5.
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) return invalid();
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (!Ipv6Addr::parse(host)) return invalid();
  } else {
    // Splitting at the last colon leaves any others in the host, so an IPv6 address without
    // brackets, such as "::1:443", fails as IPv4.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return invalid();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (!Ipv4Addr::parse(host)) return invalid();
  }
  // Keeps stoul from throwing: it gets one to five digits, at most 99999. Signs and spaces are
  // refused as well.
  if (port.empty() || !all_bytes(port, is_digit) || port.size() > 5) return invalid();
  const unsigned number = std::stoul(std::string(port));
  if (number > 65535) return invalid();
  // The host has passed the parser of its family above, which the dereference relies on.
  return ListenAddress{.address = *IpAddr::parse(host), .port = static_cast<uint16_t>(number)};
}

std::string ListenAddress::to_string() const {
  // IPv6 gets its brackets back, so that parse() can read the result.
  return address.is_v6() ? fmt::format("[{}]:{}", address.to_string(), port)
                         : fmt::format("{}:{}", address.to_string(), port);
}

void ServiceArgs::declare(args::Args& a) {
  // With this default and no --advertise, certificate_names() gives "localhost".
  a.add(listen, "--listen <LISTEN>", "Address and port to listen on").defaults_to("0.0.0.0:443");
  a.add(advertise, "--advertise <HOST>",
        "A name or address browsers reach this host by: named in the certificate and shown on "
        "the console. Repeat for each");
  a.add(state_dir, "--state-dir <DIR>", "Directory for the approved answers and the apply log");
  a.add(corveladm, "--corveladm <PATH>", "The corveladm binary that runs genesis")
      .defaults_to("corveladm");
  a.add(facts, "--facts <FILE>",
        "Resolve plans against this facts snapshot (JSON) instead of gathering them from this "
        "machine, for running off-node");
  a.add(channel, "--channel <NAME>",
        "The release channel genesis installs from (corveladm's `--channel`), when not its "
        "default");
  a.add(image_dir, "--image-dir <DIR>",
        "Install from this directory of built images and agents (corveladm's `--image-dir`) "
        "instead of a channel");
  a.add(answers, "--answers <FILE>",
        "An answers document to review in place of the form (the install media's "
        "`corvel/answers.json`)");
  a.add(unattended, "--unattended <FILE>",
        "Approve the media's answers without a browser when this file (the install media's "
        "`corvel/unattended.json`) names them");
  a.add(resume, "--resume",
        "Continue an install approved before the storage restart: run genesis from the answers "
        "saved in the state directory");
  a.add(banner_to, "--banner-to <PATH>",
        "Also write the console banner here (an SMF service's stdout is its log, not the "
        "console)");
}

std::vector<std::string> certificate_names(const ServiceArgs& args) {
  if (!args.advertise.empty()) return args.advertise;
  if (args.listen.is_unspecified()) return {"localhost"};
  return {args.listen.address.to_string()};
}

}  // namespace corvel::setupd
