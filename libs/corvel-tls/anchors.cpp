/*
 * Adds trusted certificates from PEM text to a root store. The file named by an environment
 * variable comes first; the default file is read only if the variable is unset or its file cannot
 * be read.
 */
#include "corvel-tls/anchors.hpp"

#include "corvel-base/environment.hpp"
#include "corvel-base/log.hpp"

namespace corvel::tls {
namespace {

constexpr Logger LOG{"corvel_tls::anchors"};

/// The system's own bundle is a few hundred kilobytes.
constexpr size_t LARGEST_BUNDLE = 8 << 20;

}  // namespace

// Refused certificates do not stop the others from being added, and the result counts only the
// accepted ones.
size_t add_anchors_pem(RootStore& store, std::string_view pem) {
  const auto counts = store.add_pem(pem);
  if (counts.refused > 0) LOG.debug("skipped {} invalid DC anchor certificate(s)", counts.refused);
  return counts.accepted;
}

void load_dc_anchors_blocking(RootStore& store, const Path& default_file) {
  if (const auto named = env_var(DC_ANCHORS_VARIABLE)) {
    const auto pem = read_file(*named, LARGEST_BUNDLE);
    if (pem) {
      const auto added = add_anchors_pem(store, *pem);
      LOG.debug("added {} DC anchor(s) from {}={}", added, DC_ANCHORS_VARIABLE, *named);
      // A readable named file settles the matter, even if it added no anchor.
      return;
    }
    LOG.warn("cannot read DC anchors from {}={}: {}", DC_ANCHORS_VARIABLE, *named, pem.error());
  }

  // Failing to read the default file is passed over without a message.
  if (const auto pem = read_file(default_file, LARGEST_BUNDLE)) {
    const auto added = add_anchors_pem(store, *pem);
    LOG.debug("added {} DC anchor(s) from {}", added, default_file);
  }
}

}  // namespace corvel::tls
