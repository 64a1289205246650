// What the commands that change something at the identity service have in common.
#pragma once

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/realm_args.hpp"
#include "corveladm/identity/resend.hpp"

namespace corveladm::commands::sso {

using Lines = std::vector<std::string>;

/// Prints what a step has changed, unless the runner is about to print its plan as a document.
Result<> print_changed(const OutputArgs& output, const Fields& fields);

/// Adds an option that repeats and takes a grant by its wire name.
args::Arg add_grants(Args& a, std::vector<identity::GrantTypeView>& grants, std::string_view form,
                     std::string_view help);

}  // namespace corveladm::commands::sso
