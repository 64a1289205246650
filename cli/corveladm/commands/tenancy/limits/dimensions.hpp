// The twelve dimensions in which silo plans, tenant overrides and project caps limit consumption.
// One table of them, in dimensions.cpp, gives the flags, the changes and the rows that are printed.
#pragma once

#include <initializer_list>

#include "corvel-admin-client/types/tenancy.hpp"
#include "corveladm/names.hpp"

namespace corveladm::limits {

/// One optional flag for each dimension.
struct LimitFlags {
  admin::LimitsPatch given;

  void declare(Args& a);
  bool is_empty() const { return given == admin::LimitsPatch{}; }

  /// Replaces the dimensions that were given, and leaves the others alone.
  void apply_to(admin::Limits& plan) const;
  void apply_to(admin::LimitsPatch& patch) const;
};

/// The same flags and `--unset`: a change that the server applies to an override or a cap.
struct MutationFlags {
  LimitFlags set;
  std::vector<admin::Dimension> unset;

  void declare(Args& a, std::string_view unset_help);

  /// Refuses a change of nothing, and one that both sets and unsets a dimension.
  Result<admin::LimitsMutation> mutation() const;

  /// Whether the server's refusal means that nothing was stored to remove dimensions from.
  bool found_nothing_to_unset(const Error& refusal) const;
};

/// A plan as a patch that names every dimension.
admin::LimitsPatch as_patch(const admin::Limits& plan);

/// The plain number, or "unlimited".
std::string render(const admin::Limit& limit);

/// "instances=4 vcpus=unlimited"
std::string render_pairs(const admin::LimitsPatch& limits);

struct LimitsColumn {
  std::string_view heading;
  admin::LimitsPatch limits;
};

/// Sets of limits side by side, with a row for every dimension.
void print_table(std::string_view title, std::initializer_list<LimitsColumn> columns);

}  // namespace corveladm::limits
