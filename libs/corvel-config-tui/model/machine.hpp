// What the facts of this machine offer the operator: planning estimates, NICs to bind, and short
// descriptions. Whatever the facts do not say is left out of a description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config::tui {

/// Texts for the profile fields of the same names.
struct FillEstimates {
  std::string nic_speeds;
  std::string disk_count;
  std::string disk_size_gb;

  static FillEstimates from_facts(const Facts& facts);
};

/// The MACs of the NICs that are in no aggregate, each once.
std::vector<std::string> bindable_macs(const Facts& facts);

/// "2.5" for 2500 Mb/s.
std::string gbe_estimate(uint64_t mbps);

/// "100 Mb/s", "2.5 Gb/s".
std::string speed_display(uint64_t mbps);

std::string machine_line(const Facts& facts);
std::optional<std::string> storage_line(const std::optional<StoragePlan>& storage);
std::string nic_option_line(const NicFact& nic);

/// A binding in a word or two.
std::string binding_short(const NicBinding& binding);

/// The same, but a MAC of this machine is shown as the NIC that has it.
std::string binding_label(const NicBinding& binding, const Facts& facts);

}  // namespace corvel::config::tui
