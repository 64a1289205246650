// The groups of flags that narrow where a name is looked for, as they were typed. Resolving them
// turns names into ids and puts the defaults of `corveladm configure` behind them.
#pragma once

#include "corveladm/resolve/scope.hpp"

namespace corveladm {

struct ProjectScopeArgs {
  std::optional<Ref> tenant;
  std::optional<Ref> project;

  /// The about text of a command that has none of its own.
  static constexpr std::string_view ABOUT =
      "`--tenant`/`--project` as an operator types them, with the stored defaults behind them";

  void declare(Args& a);

  /// The stored project is never combined with a tenant that was given by flag.
  Result<ProjectScope> resolved(const Client& client) const;

  /// For a command that works in exactly one project.
  Result<ProjectIds> required(const Client& client) const;
};

struct InstanceScopeArgs {
  std::optional<Ref> tenant;
  std::optional<Ref> project;
  std::optional<Ref> cn;
  std::optional<Ref> image;

  static constexpr std::string_view ABOUT =
      "The scope flags an instance-taking command carries. None is required: a full uuid is read "
      "directly and a bare name or prefix searches every CN. A scope narrows the search and the "
      "error text";

  void declare(Args& a);
  Result<InstanceScope> resolved(const Client& client) const;
};

}  // namespace corveladm
