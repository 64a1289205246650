/*
 * Describes the silo records for the record layer, builds a silo from its creation request, and
 * words the conflicts for names and issuers already held. Issuer bindings depend on one text form:
 * `normalized` has to run before bindings are compared or indexed, because `issuer_named_twice`
 * matches the text byte for byte. The functions here keep no state and store nothing; the error
 * builders only make the refusal, and finding the clash is the caller's part.
 */
#include "corveld-store/tenancy/silo.hpp"

#include <map>
#include <string_view>
#include <utility>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/claim_code.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(Silo,
              doc("A silo is the cloud's tenancy boundary: every resource of the cloud ultimately "
                  "rolls up to one silo, and in production each silo is bound to its own identity "
                  "provider. The record carries only the identifying fields."),
              FIELD(id), FIELD(name), FIELD(description),
              FIELD(default_tenant_id)
                  .doc("The tenant federated users from the silo's identity provider land in by "
                       "default. It is created atomically with the silo; operators may create "
                       "additional tenants in the silo."),
              FIELD(created_at));

CORVEL_RECORD(NewSilo,
              doc("Request body for creating a silo. Distinct from `Silo` because the server "
                  "assigns `id` and `created_at`; `description` is optional on the wire and "
                  "stored as an empty string when omitted."),
              FIELD(name), FIELD(description).defaulted());

CORVEL_RECORD(SiloUpdate, doc("Fields of a silo an operator may change after creation."),
              FIELD(name).defaulted(), FIELD(description).defaulted());

CORVEL_RECORD(
    SiloImageSettings,
    doc("Per-silo image-import settings, distinct from the cluster-wide settings record: each "
        "silo chooses which distribution sources its operators may import from, and whether "
        "unsupported (end of life or pre-release) versions are offered."),
    FIELD(nocloud_distributions)
        .defaulted()
        .doc("The enabled distribution vendor ids, in kebab-case. The image-import wizard's "
             "distribution picker shows exactly these."),
    FIELD(nocloud_allow_unsupported)
        .defaulted()
        .doc("When true, the version picker may offer versions the resolver flagged unsupported "
             "(end of life or pre-release)."),
    FIELD(nocloud_build_placement)
        .defaulted()
        .doc("Build target of a distribution-image build (fetch, convert, register)."));

CORVEL_RECORD(SiloIssuerBinding,
              doc("`issuer_url` is the realm's full issuer (`iss`), of the form "
                  "`{base}/realms/{realm_id}`, stored trailing-slash normalised by "
                  "`normalize_issuer_url` so that the by-issuer uniqueness index and the token "
                  "verifier agree on one form of the text."),
              FIELD(silo_id), FIELD(issuer_url));

// Kept apart from the seed refusal below so that the message tells whether a single put or the
// seed list caused the clash.
Error issuer_bound_elsewhere(std::string_view issuer_url) {
  return conflict("issuer {} already bound to another silo", quote(issuer_url));
}

Error seed_issuer_bound_twice(std::string_view issuer_url) {
  return conflict("seed issuer {} bound to two silos", quote(issuer_url));
}

// Callable only on an expiring binding, whose contents move into the result; a named one has to be
// passed through `std::move` and not read afterwards.
SiloIssuerBinding SiloIssuerBinding::normalized() && {
  issuer_url = normalize_issuer_url(issuer_url);
  return std::move(*this);
}

std::optional<std::string> issuer_named_twice(std::span<const SiloIssuerBinding> bindings) {
  // The keys are views into the strings of `bindings`, which outlive the map, so no issuer text is
  // copied while scanning.
  std::map<std::string_view, Uuid> silos;
  for (const SiloIssuerBinding& binding : bindings) {
    const auto [entry, added] = silos.try_emplace(binding.issuer_url, binding.silo_id);
    // Repeating an issuer for the same silo is allowed. Given (a, S1), (a, S1), (a, S2), the
    // second entry passes and the third returns a, since the map still holds S1 from the first.
    if (!added && entry->second != binding.silo_id) return binding.issuer_url;
  }
  return std::nullopt;
}

Silo NewSilo::silo(const Uuid& id, const Uuid& default_tenant_id, Time created_at) const {
  // The ids and the time come from the caller, so the default tenant's id must be chosen before
  // the silo is built.
  return {.id = id,
          .name = name,
          .description = description.value_or(""),
          .default_tenant_id = default_tenant_id,
          .created_at = created_at};
}

Error silo_name_taken(std::string_view name) {
  return conflict("silo with name {} already exists", quote(name));
}

}  // namespace corvel::store
