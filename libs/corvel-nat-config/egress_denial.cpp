/*
 * Registers a refusal's means and destination, and the records that hold them, for JSON, and turns
 * text into each. A destination read from JSON goes through `make`, so "A.example.com" is lowered
 * instead of refused.
 */
#include "corvel-nat-config/egress_denial.hpp"

#include "corvel-nat-config/egress.hpp"
#include "corvel-record/table.hpp"

namespace corvel::nat {

std::optional<DenialVia> parse_denial_via(std::string_view text) {
  if (text == "dns") return DenialVia::Dns;
  if (text == "tls") return DenialVia::Tls;
  if (text == "http") return DenialVia::Http;
  return std::nullopt;
}

Result<Destination> Destination::make(std::string_view text) {
  return Destination(TRY(normalize_name(text)));
}

Result<Destination> Destination::try_from(std::string text) {
  // Normalising comes first, so "" fails with "is empty"; only a name that is valid but written
  // otherwise, such as "A.com", gets this reason.
  if (TRY(normalize_name(text)) != text) return fail("is not in normal form");
  return Destination(std::move(text));
}

CORVEL_ENUM(DenialVia, MEMBER(Dns, "dns"), MEMBER(Tls, "tls"), MEMBER(Http, "http"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_TEXT(Destination, "a host name", Destination::make, &Destination::to_string);

CORVEL_RECORD(EgressDenial, FIELD(destination), FIELD(count), FIELD(via));

CORVEL_RECORD(EgressDenialBatch, FIELD(denials));

}  // namespace corvel::nat
