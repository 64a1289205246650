/*
 * Grants a capability to a user or revokes one. Both handlers turn the typed name into a
 * Capability before they ask for a client, so a misspelt name fails without a request. Granting
 * sends at once and prints what the user now holds; revoking goes through confirm_and_run first.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

using admin::Capability;

/// Takes "SystemRead" as well as "system-read", since that is how a grant lists them.
Result<Capability> parse_capability(std::string_view text) {
  // Both comparisons are exact, case included, so "SYSTEM-READ" matches neither form. The error
  // then lists the wire names alone, which are the forms to type.
  for (auto capability : record::members_of<Capability>()) {
    if (text == record::wire_name(capability) || text == record::declared_name(capability))
      return capability;
  }
  return fail("unknown capability {}; expected one of: {}", quote(text),
              join(record::wire_names<Capability>(), ", "));
}

struct Grant {
  Uuid user_id;
  // Kept as typed and parsed in the handler. The messages repeat this text, so they show whichever
  // of the two spellings the user chose.
  std::string capability;

  void declare(Args& a) {
    a.add(user_id, "<USER_ID>");
    a.add(
        capability, "<CAPABILITY>",
        "Capability to grant: system-read, system-operate, system-config-write, or storage-admin");
  }
};

Result<> system_user_grant_v1(Context& ctx, const Grant& args) {
  auto capability = TRY(parse_capability(args.capability));
  auto client = TRY(ctx.client());

  auto request = client.system_user_capability_grant().user_id(args.user_id).capability(capability);
  auto user = TRY(request.send().context("/v1/system/users/{user}/capabilities/{cap} grant"));

  // The count picks the ending: 1 gives "capability", while 0 or 2 gives "capabilities".
  const auto count = user.capabilities.size();
  println("Granted {} to {}. User now carries {} capabilit{}.", args.capability, args.user_id,
          count, count == 1 ? "y" : "ies");
  // These are declared names, so a grant typed as "system-read" shows up in the list as
  // "SystemRead".
  for (auto held : user.capabilities) println("  - {}", record::declared_name(held));
  return {};
}

struct Revoke {
  Uuid user_id;
  std::string capability;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(user_id, "<USER_ID>");
    a.add(capability, "<CAPABILITY>");
    a.flatten(mutating);
  }
};

Result<> system_user_revoke_v1(Context& ctx, const Revoke& args) {
  auto capability = TRY(parse_capability(args.capability));
  auto client = TRY(ctx.client());

  auto request =
      client.system_user_capability_revoke().user_id(args.user_id).capability(capability);
  Change change{"revoke capability",
                fmt::format("revoke {} from user {}", args.capability, args.user_id)};
  // The request is captured by reference and sent inside the closure, so declining the
  // confirmation leaves the capability in place.
  return ctx.confirm_and_run(args.mutating, change, [&] {
    return request.send().context("/v1/system/users/{user}/capabilities/{cap} revoke");
  });
}

}  // namespace

constinit const Command USER_GRANT =
    command<system_user_grant_v1>("user-grant",
                                  "Grant a capability to another user. Root grants any capability; "
                                  "an operator with system-operate grants system-read only");

constinit const Command USER_REVOKE = command<system_user_revoke_v1>(
    "user-revoke", "Revoke a capability from another user, under the same rule as user-grant");

}  // namespace corveladm::commands
