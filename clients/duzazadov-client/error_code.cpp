/*
 * Finds the known code of a refusal in an error; no refusal, no code and an unknown code all give
 * an empty result.
 */
#include "duzazadov-client/error_code.hpp"

#include "corvel-client-core/error.hpp"

namespace corvel::identity {

std::optional<AdminErrorCode> from_code(std::string_view text) {
  return record::from_wire_name<AdminErrorCode>(text);
}

std::optional<AdminErrorCode> admin_error_code(const Error& error) {
  const auto* refusal = client::error_reply(error);
  return refusal ? refusal->body.error_code.and_then(from_code) : std::nullopt;
}

}  // namespace corvel::identity
