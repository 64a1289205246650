/*
 * Keeps the parsed sysinfo document whole and looks members up only when asked. Parsing is the one
 * step here that reports an error; after it, the accessors treat a missing member and one of the
 * wrong form alike, giving nothing or, for the admin tag, a default. The admin address draws on
 * several members, the others on one each.
 */
#include "corveld-cn-platform/vesprix/sysinfo.hpp"

#include "corvel-base/number.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {

// Takes a null pointer so that the result of `find` can be passed straight in; absent, not text
// and not an IPv4 address all give nothing.
std::optional<Ipv4Addr> ipv4_of(const record::Value* value) {
  const auto text = value ? value->as_string() : std::nullopt;
  if (!text) return std::nullopt;
  auto address = Ipv4Addr::parse(*text);
  if (!address) return std::nullopt;
  return *address;
}

/// Whether the interface's "NIC Names" list carries `tag`; elements that are not text are passed.
bool carries_tag(const record::Value& interface, std::string_view tag) {
  for (const record::Value& name : interface["NIC Names"].elements()) {
    if (name.as_string() == tag) return true;
  }
  return false;
}

}  // namespace

std::string SysinfoError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(std::string_view(e.program), e.source); },
          [](const Exit& e) {
            return exit_failure_text(std::string_view(e.program), e.exit_status, e.stderr_text);
          },
          [](const Parse& e) {
            return fmt::format("failed to parse sysinfo JSON: {}", e.reader_message);
          },
      },
      kind);
}

const SysinfoError* sysinfo_error_in(const Error& error) {
  return error.find<SysinfoError>();
}

// Checks only that the text is JSON. The presence and form of members are left to the accessors.
Result<Sysinfo> Sysinfo::from_json(std::string_view text) {
  auto document = record::from_json(text);
  if (!document) {
    return Error::of(SysinfoError{SysinfoError::Parse{document.error().message()}});
  }
  return Sysinfo(std::move(*document));
}

// The view refers to text held by `document_`, so it must not be used after this object is gone.
std::optional<std::string_view> Sysinfo::text(std::string_view member) const {
  const record::Value* value = document_.find(member);
  return value ? value->as_string() : std::nullopt;
}

std::optional<Uuid> Sysinfo::uuid() const {
  const auto uuid_text = text("UUID");
  if (!uuid_text) return std::nullopt;
  auto uuid = Uuid::parse(*uuid_text);
  if (!uuid) return std::nullopt;
  return *uuid;
}

std::optional<std::string_view> Sysinfo::hostname() const {
  return text("Hostname");
}

std::string_view Sysinfo::admin_nic_tag() const {
  return text("Admin NIC Tag").value_or("admin");
}

// The explicit "Admin IP" wins if it reads as an IPv4 address. If it is absent or holds some other
// word, the interfaces carrying the admin tag are searched instead.
std::optional<Ipv4Addr> Sysinfo::admin_ip() const {
  if (auto address = ipv4_of(document_.find("Admin IP"))) return address;
  const std::string_view tag = admin_nic_tag();
  for (const auto& [name, interface] : document_["Network Interfaces"].members()) {
    if (!carries_tag(interface, tag)) continue;
    // A tagged interface without a readable address does not end the search; a later one may still
    // supply it.
    if (auto address = ipv4_of(interface.find("ip4addr"))) return address;
  }
  return std::nullopt;
}

std::optional<int64_t> Sysinfo::boot_time_unix() const {
  const record::Value* value = document_.find("Boot Time");
  if (!value) return std::nullopt;
  // A number is settled here: 1700000000 is returned as it is, while 1700000000.5 gives nothing
  // instead of being rounded. Text goes on to be parsed below, so "1700000000" gives the same
  // result as the number.
  if (value->is_number()) return value->is_integer() ? value->as_i64() : std::nullopt;
  const auto digits = value->as_string();
  if (!digits) return std::nullopt;
  auto seconds = parse_int<int64_t>(*digits);
  if (!seconds) return std::nullopt;
  return *seconds;
}

}  // namespace corvel::cn_platform
