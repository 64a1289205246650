// The groups of checks behind `validate`, in the order in which it runs them.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"

namespace corvel::config {

void check_definition(const DatacenterDefinition& datacenter, Findings& findings);
void check_nodes(const Answers& answers, Findings& findings);
void check_dns(const Answers& answers, Findings& findings);
void check_control_plane(const Answers& answers, Findings& findings);
void check_dorva(const Answers& answers, Findings& findings);
void check_dorva_topology(const Answers& answers, const DorvaPolicy& policy, Findings& findings);
void check_booter(const Answers& answers, Findings& findings);
void check_host_private(const Answers& answers, Findings& findings);
void check_node_addresses(const Answers& answers, Findings& findings);

/// There is a datacenter layer and it has no `ref`, so names can be held against its networks.
bool is_definition_form(const Answers& answers);

void report_unknown_value(const Pointer& path, std::string_view noun, Findings& findings);

/// A value from a newer document format is a warning, never an error.
template <class Enum>
void check_known(const std::optional<Enum>& value, const Pointer& path, std::string_view noun,
                 Findings& findings) {
  if (value == Enum::Unknown) report_unknown_value(path, noun, findings);
}

}  // namespace corvel::config
