// A DNS that answers from a table, for the setup steps that ask servers: each question to each
// server is answered as the test scripted it, and any other goes unanswered.
#pragma once

#include <map>
#include <tuple>

#include "corveladm/setup/delegation.hpp"

namespace corveladm::setup::testing {

namespace dns_wire = corvel::dns_wire;

// The text must be a well-formed name, since the parse result is unwrapped on the spot. Tests of a
// malformed name, such as "dc..example.com", put the string into the genesis instead of passing it
// here.
inline dns_wire::Name name(std::string_view text) {
  return fqdn(text).value();
}

inline dns_wire::Record ns_record(std::string_view owner, std::string_view target) {
  return {.name = name(owner), .type = dns_wire::TYPE_NS, .data = name(target)};
}

inline dns_wire::Record a_record(std::string_view owner, std::string_view address) {
  return {.name = name(owner), .type = dns_wire::TYPE_A, .data = Ipv4Addr::parse(address).value()};
}

inline dns_wire::Record aaaa_record(std::string_view owner, std::string_view address) {
  return {
      .name = name(owner), .type = dns_wire::TYPE_AAAA, .data = Ipv6Addr::parse(address).value()};
}

// The owner doubles as mname and rname, so the serial is the one value a test can tell apart.
inline dns_wire::Record soa_record(std::string_view owner, uint32_t serial) {
  return {.name = name(owner),
          .type = dns_wire::TYPE_SOA,
          .data = dns_wire::Soa{.mname = name(owner), .rname = name(owner), .serial = serial}};
}

// Lets a test name only the parts it cares about: `reply({.rcode = 5})` is a REFUSED response with
// three empty sections.
struct Sections {
  std::vector<dns_wire::Record> answers, authority, additional;
  uint8_t rcode = 0;
};

inline dns_wire::Message reply(Sections sections) {
  return {.header = {.response = true, .rcode = {sections.rcode}},
          .answers = std::move(sections.answers),
          .authority = std::move(sections.authority),
          .additional = std::move(sections.additional)};
}

class FakeDns {
 public:
  struct Asked {
    std::string server;
    std::string name;
    uint16_t type;
    bool recursion_desired;
  };

  /// What `server` (an address; port 53 is implied) answers for `question` of `type`.
  void answer(std::string server, std::string question, uint16_t type,
              Result<dns_wire::Message> reply) {
    // The question is parsed and printed again so that the key has the same spelling `ask` looks
    // up. A second answer for the same key replaces the first, which lets a test override what a
    // fixture's constructor scripted.
    answers_.insert_or_assign({std::move(server), name(question).to_string(), type},
                              std::move(reply));
  }

  // The returned function keeps a pointer to this object, so the FakeDns must outlive it and must
  // not move.
  DnsAsk ask() {
    return [this](const dns_wire::SocketAddress& server, const dns_wire::Name& question,
                  uint16_t type, bool recursion_desired) -> Result<dns_wire::Message> {
      // Recorded before the port check and the lookup, so questions that fail are counted as well;
      // the tests of retrying depend on that.
      asked.push_back({server.address.to_string(), question.to_string(), type, recursion_desired});
      if (server.port != dns_wire::DNS_PORT) return fail("asked port {}", server.port);
      const auto found = answers_.find({server.address.to_string(), question.to_string(), type});
      if (found == answers_.end()) return fail("query to {} timed out", server.to_string());
      return found->second;
    };
  }

  std::vector<Asked> asked;

 private:
  // Keyed by server, question and type. The recursion flag is left out, so it can't change an
  // answer and is seen only in `asked`.
  std::map<std::tuple<std::string, std::string, uint16_t>, Result<dns_wire::Message>> answers_;
};

/// dc.example.com under example.com, served by ns1 and ns2 at two external addresses.
inline DnsGenesis genesis() {
  // Gateway, VLAN, MTU and uplink stay unset here; a test that needs them sets them on its own
  // copy.
  DnsGenesis dns{.admin_address = "10.0.0.53",
                 .external_network = "external",
                 .external_netmask = "255.255.255.0"};
  dns.dns.domain = "dc.example.com";
  dns.dns.parent_zone = "example.com";
  dns.dns.nameservers = {{"ns1", "ns1.dc.example.com", "203.0.113.10"},
                         {"ns2", "ns2.dc.example.com", "203.0.113.11"}};
  dns.dns.external_network = "external";
  dns.dns.dnsedge0_admin_address = "10.0.0.53";
  return dns;
}

}  // namespace corveladm::setup::testing
