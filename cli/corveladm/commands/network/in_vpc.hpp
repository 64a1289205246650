// What the kinds that lie in a VPC have in common: --vpc narrows their listing, and says where one
// is created.
#pragma once

#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/network.hpp"

namespace corveladm::commands {

inline constexpr ParentFlag BY_VPC{
    .form = "--vpc <VPC>",
    .help = "Within this VPC (name, uuid, or prefix); otherwise every VPC in scope",
    .id = [](const Client& client, const Ref& ref,
             const ProjectScope& scope) { return resolve::vpc.id(client, ref, scope); },
};

/// Sends `body` with the client's method `operation`, to the VPC that `args.vpc` names within
/// `args.scope`, and shows the new record.
template <class T>
Result<> create_in_vpc(Context& ctx, const Resource<T>& resource, const auto& args, auto operation,
                       const auto& body) {
  TRY(check_fields<T>(ctx.output));
  auto client = TRY(ctx.client());
  auto vpc = TRY(resolve::vpc.id(client, args.vpc, TRY(args.scope.resolved(client))));

  auto request = (client.*operation)().vpc(vpc).body(body);
  return show_result(ctx.output, TRY(request.send().context("{} create", resource.path)));
}

}  // namespace corveladm::commands
