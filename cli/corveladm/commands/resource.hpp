// `show` and `delete` for every kind of record that lives in a project, written once.
//
//   constexpr Resource<admin::Vpc> VPCS{...};
//   command<show_one<VPCS>>("show", "Read a single VPC by UUID")
#pragma once

#include "corveladm/commands/command.hpp"
#include "corveladm/resolve/kind.hpp"
#include "corveladm/resolve/scope_args.hpp"

namespace corveladm::commands {

template <class T>
struct Resource {
  const resolve::Kind<T>& kind;
  std::string_view argument;  ///< The positional that names one: "<VPC>".
  std::string_view route;     ///< What a failed request is called by: "/v1/vpcs/{id}".
  Result<> (*remove)(const Client& client, Uuid id);
};

template <const auto& R>
struct ShowOne {
  Ref ref;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ref, R.argument);
    a.flatten(scope);
  }
};

template <const auto& R>
Result<> show_one(Context& ctx, const ShowOne<R>& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(R.kind.id(client, args.ref, TRY(args.scope.resolved(client))));
  return show(ctx.output, TRY(R.kind.read(client, id).context("{} get", R.route)));
}

template <const auto& R>
struct DeleteOne {
  Ref ref;
  MutatingArgs mutating;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ref, R.argument);
    a.flatten(mutating);
    a.flatten(scope);
  }
};

template <const auto& R>
Result<> delete_one(Context& ctx, const DeleteOne<R>& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(R.kind.id(client, args.ref, TRY(args.scope.resolved(client))));

  const auto step = fmt::format("delete {}", R.kind.noun);
  return ctx.confirm_and_run(args.mutating, {step, fmt::format("{} {}", step, id)},
                             [&] { return R.remove(client, id).context("{} delete", R.route); });
}

}  // namespace corveladm::commands
