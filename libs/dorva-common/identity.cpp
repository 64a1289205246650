/*
 * Reads a service's identity out of its certificate, and writes it as a URN. URI names outside the
 * prefix are skipped, and the single one inside it must parse; a PEM file is first reduced to its
 * first certificate. `expect_identity` then compares the result with the peer that the caller
 * meant to reach.
 */
#include "dorva-common/identity.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/uri_names.hpp"

namespace corvel::dorva {

// These names are the role part of the URN, so renaming one makes certificates with the old name
// malformed.
CORVEL_ENUM(ServiceRole, MEMBER(StorageDaemon, "storage-daemon"), MEMBER(Gateway, "gateway"),
            MEMBER(Master, "master"), MEMBER(Chunkd, "chunkd"),
            MEMBER(BlockEngine, "block-engine"));

namespace {

using enum IdentityError;

constexpr std::string_view PREFIX = "urn:dorva:";

Error bad_certificate(const Error& reason) {
  return Error::of(Certificate, fmt::format("certificate: {}", reason.joined()));
}

/// In any case, for a URN that differs only in case must be refused, not overlooked.
bool is_identity_name(std::string_view name) {
  // A name shorter than the prefix gives a shorter `substr`, which compares unequal.
  return equals_ignoring_ascii_case(name.substr(0, PREFIX.size()), PREFIX);
}

// The name must have passed `is_identity_name`, for `substr` throws when the text is shorter than
// the prefix.
std::optional<ServiceIdentity> parse_identity(std::string_view name) {
  const auto halves = split_once(name.substr(PREFIX.size()), ":");
  if (!halves) return std::nullopt;

  const auto role = record::from_wire_name<ServiceRole>(halves->first);
  const auto id = Uuid::parse(halves->second);
  if (!role || !id || id->is_nil()) return std::nullopt;

  const ServiceIdentity identity{*role, *id};
  // Writing the identity back catches other spellings: "URN:DORVA:master:" with a valid UUID gets
  // this far, but `uri` writes the prefix in lower case.
  if (identity.uri() != name) return std::nullopt;
  return identity;
}

// Sections with another label, such as a private key ahead of the certificate, are skipped. A
// section that cannot be decoded fails the call if it comes before the first certificate.
Result<std::string> first_certificate(const Path& path) {
  for (auto& entry : crypto::pem_decode(TRY(read_file(path)))) {
    auto section = TRY(std::move(entry));
    if (section.label == "CERTIFICATE") return std::move(section.der);
  }
  return fail("no CERTIFICATE blocks");
}

}  // namespace

std::string ServiceIdentity::uri() const {
  return fmt::format("{}{}:{}", PREFIX, role, id);
}

Result<ServiceIdentity> identity_from_der(std::string_view der) {
  const auto names = tls::uri_names(der);
  if (!names) return bad_certificate(names.error());

  std::optional<ServiceIdentity> identity;
  for (const auto& name : *names) {
    if (!is_identity_name(name)) continue;
    // Tested before parsing, so a second identity name is refused even when it is malformed or
    // repeats the first.
    if (identity) {
      return Error::of(DuplicateSan,
                       fmt::format("certificate has more than one {} URI SAN", PREFIX));
    }
    identity = parse_identity(name);
    if (!identity) {
      return Error::of(MalformedSan, fmt::format("malformed identity URI SAN {}", quote(name)));
    }
  }
  if (!identity) return Error::of(MissingSan, fmt::format("certificate has no {} URI SAN", PREFIX));
  return *identity;
}

Result<ServiceIdentity> identity_from_pem_file(const Path& path) {
  const auto der = first_certificate(path).context("{}", path);
  if (!der) return bad_certificate(der.error());
  return identity_from_der(*der);
}

Result<ServiceIdentity> expect_identity(std::string_view peer_der,
                                        const ServiceIdentity& expected) {
  const auto found = TRY(identity_from_der(peer_der));
  // The role comes first, so a service of the wrong kind is reported as `RoleMismatch` whatever
  // its id.
  if (found.role != expected.role) {
    return Error::of(RoleMismatch,
                     fmt::format("certificate role {}, expected {}", found.role, expected.role));
  }
  if (found.id != expected.id) {
    return Error::of(NameMismatch,
                     fmt::format("certificate names {}, expected {}", found, expected));
  }
  return found;
}

}  // namespace corvel::dorva
