// The codes by which a caller tells the identity service's refusals apart.
//
//   if (!realm && admin_error_code(realm.error()) == AdminErrorCode::SiloRealmNotFound) ...
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/error.hpp"
#include "duzazadov-client/types/common.hpp"

namespace corvel::identity {

/// The code of exactly this text, if there is one. `wire_name` is the way back.
std::optional<AdminErrorCode> from_code(std::string_view text);

/// The code of the refusal in the chain, if there is one and its code is known.
std::optional<AdminErrorCode> admin_error_code(const Error& error);

}  // namespace corvel::identity
