// Zone configuration scripts, as the host's zonecfg reads them from standard input.
//
// `Zonecfg` appends statement lines in a fixed wording and puts values in as they are passed: it
// quotes and escapes nothing. Whatever stands in a script has therefore passed `normalize`'s
// zonecfg checks, or is a number, a UUID, an address, or base64 (`base64_standard`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/time.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// RFC 4648 base64, standard alphabet, padded.
std::string base64_standard(std::string_view bytes);

class Zonecfg {
 public:
  void line(std::string_view text);

  /// A run of lines that ends in its own line feed.
  void push_block(std::string_view text);

  void set(std::string_view property, std::string_view value);
  void attr(std::string_view name, std::string_view value);
  void attr_base64(std::string_view name, std::string_view bytes);

  /// The cap in percent of one CPU: 150 is "ncpus=1.5".
  void capped_cpu(uint32_t percent);
  void capped_memory(uint64_t physical_mib, uint64_t locked_mib, uint64_t swap_mib);
  void attr_transition(std::string_view from, std::string_view to, int64_t deadline_ms);
  void attr_provisioning();

  const std::string& text() const& { return text_; }
  std::string text() && { return std::move(text_); }

 private:
  std::string text_;
};

/// `add property (name=<name>, value="<value>")` and its line feed, as a block of a resource.
std::string property_line(std::string_view name, std::string_view value);

/// The statements of a script: split at line feeds, and at semicolons outside double quotes and
/// parentheses; trimmed, empty ones dropped.
std::vector<std::string> statements(std::string_view script);

/// The script that configures a new zone of either brand. Equal inputs give equal bytes.
std::string build_create_zonecfg(const VmCreateSpec& spec, Time now);

}  // namespace corvel::quarn
