/*
 * Replaces the purposes and gateways of one external subnet in a single request. `Configure`
 * gathers the flags, with `Gateway` turning the word "none" into an empty address, and `configure`
 * checks the purposes and the output format before it opens a client. The reply is either emitted
 * in the chosen format or summed up in one line.
 */
#include "corvel-admin-client/external-addressing.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/network/commands.hpp"

namespace corveladm::commands {
namespace {

/// An address, or "none" to clear the gateway.
template <class Address>
struct Gateway {
  std::optional<Address> address;

  static Result<Gateway> parse(std::string_view text) {
    // Matched exactly and before the address parser sees the text, so "None" goes to the parser
    // like other text.
    if (text == "none") return Gateway{};
    return Gateway{TRY(Address::parse(text))};
  }
};

struct Configure {
  Uuid subnet;
  std::vector<admin::AddressPurpose> purposes;
  bool disable = false;
  Gateway<Ipv4Addr> ipv4;
  Gateway<Ipv6Addr> ipv6;

  void declare(Args& a) {
    a.add(subnet, "<SUBNET_ID>");
    a.add(purposes, "--purposes <PURPOSES>")
        .delimiter(',')
        .required_unless(disable)
        .conflicts_with(disable);
    a.add(disable, "--disable");
    a.add(ipv4, "--gateway-ipv4 <GATEWAY_IPV4>");
    a.add(ipv6, "--gateway-ipv6 <GATEWAY_IPV6>");
  }
};

Result<> configure(Context& ctx, const Configure& args) {
  // `Unknown` can be parsed as a purpose, so it is turned away here, before a request that
  // replaces the whole set.
  for (auto purpose : args.purposes) {
    if (purpose == admin::AddressPurpose::Unknown) return fail("unrecognized address purpose");
  }
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  // `disable` is not read here: it conflicts with --purposes, so with it `purposes` stays empty
  // and the empty set goes out.
  const admin::ExternalSubnetConfiguration body{
      .gateway_ipv4 = args.ipv4.address,
      .gateway_ipv6 = args.ipv6.address,
      .purposes = args.purposes,
  };
  auto request = client.external_subnet_configuration_update().subnet_id(args.subnet).body(body);
  auto subnet = TRY(request.send().context("configure external subnet"));
  if (TRY(emit(ctx.output, subnet))) return {};

  println("Configured external subnet {} ({})", subnet.name, subnet.id);
  return {};
}

constexpr Command COMMANDS[] = {
    command<configure>("configure",
                       "Replace purposes and gateways. Use `none` to clear a gateway and "
                       "`--disable` for an empty purpose set. Other fields are preserved"),
};

}  // namespace

constinit const Command EXTERNAL_SUBNET =
    group("external-subnet", "Configure external address ranges", COMMANDS);

}  // namespace corveladm::commands
