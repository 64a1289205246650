/*
 * Reads a zone's export text back into what the sandbox code knows of it. Both readers walk the
 * lines and track which resource is open, since the same key means different things in different
 * resources. is_sandbox_export stops at the first telling attr. sandbox_nic_from_export has to
 * read to the end, because the NIC's parts are spread over several attrs and one net resource.
 */
#include "corveld-quarn/sandbox/restore.hpp"

#include "corvel-base/text.hpp"
#include "corveld-quarn/export.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn::sandbox {
namespace {

/// The first word after "add ", if the line opens a resource.
std::optional<std::string_view> added_kind(std::string_view line) {
  const auto rest = strip_prefix(line, "add ");
  if (!rest) return std::nullopt;
  const std::vector<std::string_view> words = split_whitespace(*rest);
  // An empty kind still tells the caller that this is an "add" line; nullopt means that it is not.
  return words.empty() ? std::string_view{} : words.front();
}

std::string_view without_quotes(std::string_view text) {
  return trim_end(trim_start(text, '"'), '"');
}

std::vector<IpAddr> addresses(std::string_view list) {
  std::vector<IpAddr> read;
  for (const std::string_view piece : split(list, ",")) {
    // A piece that does not parse is dropped and the rest are kept.
    if (auto address = IpAddr::parse(trim(piece))) read.push_back(*address);
  }
  return read;
}

/// What one resource of the export said, from its "add" line to its "end".
struct OpenResource {
  std::string kind;
  std::optional<std::string> name, value, physical, mac;
  bool global_nic = false;
};

}  // namespace

bool is_sandbox_export(std::string_view export_text) {
  bool inside_attr = false;
  for (const std::string_view line : export_lines(export_text)) {
    if (const auto kind = added_kind(line)) {
      // Set afresh at each "add" line, so a "set name=" counts only inside an attr.
      inside_attr = *kind == "attr";
    } else if (line == "end") {
      inside_attr = false;
    } else if (const auto name = strip_prefix(line, "set name="); name && inside_attr) {
      const std::string_view value = without_quotes(*name);
      if (value == "sandbox-vnic-over" || value == "corvel-sandbox") return true;
    }
  }
  return false;
}

std::optional<SandboxNic> sandbox_nic_from_export(const Uuid& instance,
                                                  std::string_view export_text) {
  // The name is recomputed from the UUID, and close uses it to tell the sandbox's own net resource
  // from others.
  const VnicName vnic = VnicName::for_instance(instance);
  std::optional<std::string> mac, nic_tag;
  std::optional<uint32_t> mtu;
  std::vector<IpAddr> allowed_ips;
  std::optional<OpenResource> open;

  // Runs at "end", when both name and value are known in whichever order they came.
  const auto close = [&](const OpenResource& r) {
    if (r.kind == "attr" && r.name && r.value) {
      if (*r.name == "sandbox-vnic-mtu") mtu = unsigned_decimal<uint32_t>(*r.value);
      if (*r.name == "sandbox-vnic-allowed-ips") allowed_ips = addresses(*r.value);
      if (*r.name == "sandbox-vnic-over") nic_tag = r.value;
    } else if (r.kind == "net" && r.physical == vnic.str() && !r.global_nic) {
      // A later matching net without a mac-addr clears the address read before it.
      mac = r.mac;
    }
  };

  for (const std::string_view line : export_lines(export_text)) {
    if (const auto kind = added_kind(line)) {
      // An "add" line inside an open resource is skipped, so the outer one keeps collecting until
      // "end".
      if (!open) open = OpenResource{.kind = std::string(*kind)};
    } else if (line == "end") {
      if (open) close(*open);
      open.reset();
    } else if (const auto body = strip_prefix(line, "set "); body && open) {
      const auto halves = split_once(*body, "=");
      if (!halves) continue;
      const auto [key, raw] = *halves;
      std::string value(without_quotes(raw));
      if (open->kind == "attr") {
        if (key == "name") {
          open->name = std::move(value);
        } else if (key == "value") {
          open->value = std::move(value);
        }
      } else if (open->kind == "net") {
        if (key == "physical") {
          open->physical = std::move(value);
        } else if (key == "mac-addr") {
          open->mac = std::move(value);
        } else if (key == "global-nic") {
          // The key's presence counts, whatever its value; close then passes over this net.
          open->global_nic = true;
        }
      }
    }
  }
  // The allowed addresses are not required: without that attr the NIC is returned with an empty
  // list.
  if (!mac || !nic_tag || !mtu) return std::nullopt;
  return SandboxNic{.mac = fix_mac(*mac),
                    .nic_tag = std::move(*nic_tag),
                    .vnic = vnic,
                    .allowed_ips = std::move(allowed_ips),
                    .mtu = *mtu};
}

}  // namespace corvel::quarn::sandbox
