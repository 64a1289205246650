// The data center's own trust anchors. They add to the public roots and never replace them.
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-tls/bundle_paths.hpp"
#include "corvel-tls/root_store.hpp"

namespace corvel::tls {

inline constexpr const char* DC_ANCHORS_VARIABLE = "CORVEL_DC_ANCHORS";

/// Adds the certificates of a PEM text, and gives the number that the store accepted.
size_t add_anchors_pem(RootStore& store, std::string_view pem);

/// Adds the file that CORVEL_DC_ANCHORS names or, when there is none to read, `default_file`.
void load_dc_anchors_blocking(RootStore& store, const Path& default_file = BundlePaths().anchors());

}  // namespace corvel::tls
