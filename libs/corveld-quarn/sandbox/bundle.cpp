/*
 * Maps the bundle manifest to its record and judges whether it is complete enough to run
 * sandboxes. Checks run from the plain fields to the required files to the form of the digests,
 * and the first failure is returned as a typed error that words its own message.
 */
#include "corveld-quarn/sandbox/bundle.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "corvel-record/table.hpp"
#include "corveld-quarn/sandbox/layout.hpp"

namespace corvel::quarn::sandbox {

CORVEL_RECORD(RuntimeBundleManifest, FIELD(stamp), FIELD(rev), FIELD(digests));

namespace {

// Upper-case digits are refused, so a digest has just one spelling.
bool is_sha256_hex(std::string_view digest) {
  return digest.size() == 64 && std::ranges::all_of(digest, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

template <class Kind>
Error refused(Kind kind) {
  return Error::of(BundleManifestError{std::move(kind)});
}

}  // namespace

std::string BundleManifestError::message() const {
  return std::visit(
      [](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, EmptyField>) {
          return fmt::format("the bundle manifest has an empty `{}`", e.field);
        } else if constexpr (std::is_same_v<T, MissingDigest>) {
          return fmt::format("the bundle manifest names no digest for `{}`", e.entry);
        } else {
          return fmt::format("the digest for `{}` is not a lowercase hex sha256", e.entry);
        }
      },
      kind);
}

Result<> RuntimeBundleManifest::validate() const {
  using E = BundleManifestError;
  if (stamp.empty()) return refused(E::EmptyField{"stamp"});
  if (rev.empty()) return refused(E::EmptyField{"rev"});
  // Runs before the form check, so an absent kernel is reported ahead of a malformed digest
  // elsewhere.
  for (std::string_view entry : std::array{VMM_PROGRAM, GUEST_KERNEL, GUEST_INITRD}) {
    if (!digests.contains(std::string(entry))) {
      return refused(E::MissingDigest{std::string(entry)});
    }
  }
  // Covers additional files too, in path order, since the map is sorted.
  for (const auto& [entry, digest] : digests) {
    if (!is_sha256_hex(digest)) {
      return refused(E::BadDigest{entry});
    }
  }
  return {};
}

}  // namespace corvel::quarn::sandbox
