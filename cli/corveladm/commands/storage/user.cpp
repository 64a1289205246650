/*
 * Joins the inline-policy and scoped-key groups, which are defined in sibling sources, into one
 * `user` group. It runs nothing itself: each mounted group brings its own subcommands and their
 * handlers.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {mount(USER_POLICY), mount(USER_SCOPED_KEY)};

}  // namespace

constinit const Command STORAGE_USER =
    group("user", "Manage storage IAM users and their inline policies", COMMANDS)
        .details(
            "Manage dorvad IAM users (operator-only). Currently exposes the inline-policy surface "
            "(`corveladm user policy {put,get,delete,list}`); the rest of the user CRUD still "
            "flows through admin-backend.");

}  // namespace corveladm::commands
