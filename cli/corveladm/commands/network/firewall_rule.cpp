/*
 * Lists, shows, creates and deletes the firewall rules of VPCs. Listing comes down to one request
 * per VPC, whether a single VPC is named or a scope is searched. Creation first turns the words
 * for action, direction, protocol and ports into typed fields, then leaves finding the VPC and
 * sending the rule to `create_in_vpc`. A word that does not parse therefore ends the command
 * before a client is opened.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/network/in_vpc.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

using Rules = Result<std::vector<admin::FirewallRuleView>>;

/// This listing takes no cursor: one reply holds all the rules of a VPC.
Rules rules_of(const Client& client, Uuid vpc) {
  return TRY(client.firewall_rule_list().vpc(vpc).send().context("/v1/firewall-rules list")).items;
}

// Finds the VPCs of the scope first, then runs `rules_of` on them, so the number of requests grows
// with the number of VPCs.
Rules rules_in(const Client& client, const ProjectScope& scope) {
  return resolve::across(TRY(resolve::vpcs_in(client, scope)),
                         [&](const admin::Vpc& vpc) { return rules_of(client, vpc.id); });
}

// No `.guard` is set, and `.in_parent` ignores its paging argument, because `rules_of` has no
// pages to follow.
constexpr Resource<admin::FirewallRuleView> RULES{
    .kind = resolve::firewall_rule,
    .argument = "<RULE>",
    .path = "/v1/firewall-rules",
    .view = &views::FIREWALL_RULE,
    .in_scope = rules_in,
    .parent = BY_VPC,
    .in_parent = [](const Client& client, Uuid vpc,
                    const Paging&) { return rules_of(client, vpc); },
    .remove = [](const Client& client,
                 Uuid id) { return client.firewall_rule_delete().firewall_rule_id(id).send(); },
};

Result<admin::FirewallAction> parse_action(std::string_view text) {
  const auto word = ascii_lower(text);
  if (auto action = record::from_wire_name<admin::FirewallAction>(word)) return *action;
  return fail("unknown action `{}`; expected allow or deny", word);
}

// Takes the short forms "in" and "out" as well as the full words, in either case: "OUT" is lowered
// to "out" and gives `Outbound`.
Result<admin::FirewallDirection> parse_direction(std::string_view text) {
  const auto word = ascii_lower(text);
  if (word == "in" || word == "inbound") return admin::FirewallDirection::Inbound;
  if (word == "out" || word == "outbound") return admin::FirewallDirection::Outbound;
  return fail("unknown direction `{}`; expected inbound or outbound", word);
}

Result<admin::FirewallProtocol> parse_protocol(std::string_view text) {
  const auto word = ascii_lower(text);
  // Plain "icmp" means ICMP for IPv4. It is caught before the wire names are tried; the IPv6 kind
  // must be asked for as "icmp6".
  if (word == "icmp") return admin::FirewallProtocol::Icmp4;
  if (auto protocol = record::from_wire_name<admin::FirewallProtocol>(word)) return *protocol;
  return fail("unknown protocol `{}`", word);
}

// `end` is only the word, "low" or "high", that tells the user which half failed. Spaces around
// the number are trimmed, so "80 - 90" reads as 80 and 90, while 65536 fails because it does not
// fit 16 bits.
Result<uint16_t> parse_port(std::string_view text, std::string_view end) {
  return parse_int<uint16_t>(trim(text))
      .context("port range {} `{}` is not a u16", end, trim(text));
}

/// "low-high", or one port.
Result<admin::FirewallPortRange> parse_port_range(std::string_view text) {
  // Without a dash both halves are the whole text, so "443" becomes the range 443 to 443.
  // "8000-8080" is split into 8000 and 8080.
  const auto [first, last] = split_once(text, "-").value_or(Halves{text, text});
  const auto low = TRY(parse_port(first, "low"));
  const auto high = TRY(parse_port(last, "high"));
  // Equal bounds pass, which a single port depends on; "90-80" is refused.
  if (low > high) return fail("port range low ({}) > high ({})", low, high);
  return admin::FirewallPortRange{.high = high, .low = low};
}

struct Create {
  Ref vpc;
  admin::NewFirewallRule rule;
  // Kept as text while the flags are read. `firewall_rule_create_v1` parses these and the port
  // ranges into `rule`, whose matching fields are unset until then.
  std::string action, direction, protocol;
  std::optional<std::string> source_ports, destination_ports;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(vpc, "--vpc <VPC>");
    a.add(rule.name, "--name <NAME>");
    a.add(rule.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(action, "--action <ACTION>", "allow | deny");
    a.add(direction, "--direction <DIRECTION>", "inbound | outbound");
    a.add(protocol, "--protocol <PROTOCOL>", "any | tcp | udp | icmp4 | icmp6").defaults_to("any");
    a.add(rule.priority, "--priority <PRIORITY>");
    a.add(rule.source_cidr, "--source-cidr <SOURCE_CIDR>",
          "Source CIDR (optional; omitted means any)");
    a.add(rule.destination_cidr, "--destination-cidr <DESTINATION_CIDR>",
          "Destination CIDR (optional; omitted means any)");
    a.add(source_ports, "--source-ports <SOURCE_PORTS>",
          "Source ports as `low-high` (TCP/UDP only)");
    a.add(destination_ports, "--destination-ports <DESTINATION_PORTS>",
          "Destination ports as `low-high` (TCP/UDP only)");
    a.flatten(scope);
  }
};

Result<> firewall_rule_create_v1(Context& ctx, const Create& args) {
  // `args` is const, so the parsed fields go into a copy, and that copy is what gets sent.
  auto rule = args.rule;
  rule.action = TRY(parse_action(args.action));
  rule.direction = TRY(parse_direction(args.direction));
  rule.protocol = TRY(parse_protocol(args.protocol));
  // A range that was not given is left unset in the rule, rather than widened to a full range
  // here.
  if (args.source_ports) rule.source_ports = TRY(parse_port_range(*args.source_ports));
  if (args.destination_ports)
    rule.destination_ports = TRY(parse_port_range(*args.destination_ports));
  return create_in_vpc(ctx, RULES, args, &Client::firewall_rule_create, rule);
}

constexpr Command COMMANDS[] = {
    command<list_all<RULES>>("list",
                             "List firewall rules. Provide one of --vpc, --project, --tenant")
        .alias("ls"),
    command<show_one<RULES>>("show", "Read a single firewall rule by UUID"),
    command<firewall_rule_create_v1>("create", "Create a firewall rule on a VPC"),
    command<delete_one<RULES>>("delete", "Delete a firewall rule by UUID").alias("rm"),
};

}  // namespace

constinit const Command FIREWALL_RULE =
    group("firewall-rule", "Manage firewall rules", COMMANDS).alias("fwrule");

}  // namespace corveladm::commands
