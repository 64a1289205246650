// The installer's request bodies, as a paired browser or anyone on its network may send them. An
// input is the operation id ("pair", "plan", "preflight" or "apply"), a line feed, and the body.

#include "corvel-base/text.hpp"
#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/api/decode.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace setupd::api;

/// A refusal is a 400 that says where reading stopped; the handler never sees the body.
void require_refusal(const Error& error, std::string_view body) {
  const auto* refusal = error.find<HttpError>();
  require(refusal && refusal->status == 400, "a bad body is refused with 400", body);
  require(refusal->external.starts_with("unable to parse JSON body: "), "the refusal says why",
          refusal->external);
  require(refusal->external.contains(" at line "), "the refusal says where", refusal->external);
}

/// The answers that a request carried are those that the installer saves and hashes.
void require_stable(const config::Answers& answers) {
  const auto saved = record::to_json(answers);
  const auto loaded = config::answers_from_text(saved);
  require(loaded.has_value(), "accepted answers can be saved and loaded", saved);
  require(config::canonicalize_answers(*loaded) == config::canonicalize_answers(answers),
          "accepted answers keep their hash", saved);
}

template <class Request>
void try_body(std::string_view body) {
  const auto request = decode_json_body<Request>(body);
  if (!request) return require_refusal(request.error(), body);
  if constexpr (requires { request->answers; }) require_stable(request->answers);
}

}  // namespace

void try_input(std::string_view input) {
  const auto [operation, body] = split_once(input, "\n").value_or(Halves{"", input});
  if (operation == "pair") try_body<PairRequest>(body);
  if (operation == "plan") try_body<PlanRequest>(body);
  if (operation == "preflight") try_body<PreflightRequest>(body);
  if (operation == "apply") try_body<ApplyRequest>(body);

  const auto query = decode_events_query(body);
  if (!query) {
    const auto* refusal = query.error().find<HttpError>();
    require(refusal && refusal->external.starts_with("unable to parse query string: "),
            "a bad query is refused with its reason", body);
  }
}

}  // namespace corvel::fuzz
