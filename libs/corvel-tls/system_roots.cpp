/*
 * Fills a RootStore from a chain of sources, asking a later one only while the store is still
 * empty. The environment or the host's bundles come first, then the fallback files and
 * directories, and last the compiled-in PEM. A source that cannot be read adds nothing and raises
 * no error, so the search simply moves on.
 */
#include "corvel-tls/system_roots.hpp"

#include <mutex>

#include "corvel-base/environment.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"

namespace corvel::tls {
namespace {

constexpr Logger LOG{"corvel_tls"};
constexpr const char* CERT_FILE_VARIABLE = "SSL_CERT_FILE";

AddCounts add_bundle(RootStore& store, const Path& path) {
  const auto pem = read_file(path);
  return pem ? store.add_pem(*pem) : AddCounts{};
}

// Reads the entries of one directory and does not descend into those below it. The error_code
// forms do not throw on a file system error: a directory that cannot be opened gives the end
// iterator at once, and so zero counts.
AddCounts add_directory(RootStore& store, const Path& path) {
  AddCounts counts;
  std::error_code failure;
  for (std::filesystem::directory_iterator entry(path, failure), end; entry != end;
       entry.increment(failure)) {
    counts += add_bundle(store, entry->path());
  }
  return counts;
}

AddCounts add_native(RootStore& store, const SystemRootSources& sources) {
  const auto file = nonempty_env_var(CERT_FILE_VARIABLE);
  const auto directories = nonempty_env_var("SSL_CERT_DIR");

  AddCounts counts;
  if (file) counts += add_bundle(store, *file);
  if (directories) {
    for (const auto directory : split(*directories, ":")) counts += add_directory(store, directory);
  }
  // A variable that is set rules out the native bundles even when what it names yields nothing;
  // the fallbacks can still step in afterwards.
  if (file || directories) return counts;

  for (const auto& bundle : sources.native_bundles) {
    // Being readable is enough to end the search, even if each certificate in the file is refused.
    if (const auto pem = read_file(bundle)) return store.add_pem(*pem);
  }
  return counts;
}

void load_extra_cert_paths(RootStore& store, const SystemRootSources& sources) {
  const auto try_each = [&](const std::vector<Path>& paths, auto add) {
    for (const auto& path : paths) {
      // Tested before each path and not within one, so a directory is added whole before the
      // search stops.
      if (!store.empty()) return;
      if (const AddCounts counts = add(store, path); counts.refused > 0) {
        LOG.debug("Loaded {} root certs, skipped {} invalid from {}", counts.accepted,
                  counts.refused, path);
      }
    }
  };
  try_each(sources.fallback_bundles, add_bundle);
  try_each(sources.fallback_directories, add_directory);
}

void advise_of_builtin_roots() {
  // One flag for the process, so building several stores gives the advice once.
  static std::once_flag advised;
  std::call_once(advised, [] {
    LOG.warn(
        "no native root certificates found; using bundled Mozilla roots\n"
        "\n"
        "  If you need to trust additional CAs (e.g., a self-signed certificate),\n"
        "  point the TLS library at your certificate store:\n"
        "\n"
        "    export SSL_CERT_FILE=/path/to/ca-bundle.pem\n"
        "    export SSL_CERT_DIR=/path/to/certs/directory");
  });
}

}  // namespace

RootStore cert_file_roots() {
  RootStore store;
  if (const auto file = nonempty_env_var(CERT_FILE_VARIABLE)) add_bundle(store, *file);
  return store;
}

RootStore system_root_cert_store(const SystemRootSources& sources) {
  RootStore store;
  if (const auto counts = add_native(store, sources); counts.refused > 0) {
    LOG.debug("Loaded {} native root certs, skipped {} invalid", counts.accepted, counts.refused);
  }
  load_extra_cert_paths(store, sources);

  if (store.empty()) {
    advise_of_builtin_roots();
    store.add_pem(builtin_roots_pem());
  }
  return store;
}

RootStore builtin_root_cert_store() {
  RootStore store;
  store.add_pem(builtin_roots_pem());
  store.add_pem(extra_roots_pem());
  return store;
}

}  // namespace corvel::tls
