// The cutover words of `fdb tls`: preflight, cutover, verify and revert. They run in the
// headnode's global zone, and every one of them works while corveld is down, from a snapshot.
#pragma once

#include <optional>

#include "corvel-args/command.hpp"
#include "corvel-base/file.hpp"
#include "corveladm/context.hpp"

namespace corveladm::commands {

struct TlsSnapshot {
  std::optional<Path> topology;

  void declare(Args& a);
};

/// What `preflight` alone says of its `--topology`.
struct TlsPreflight {
  std::optional<Path> topology;

  void declare(Args& a);
};

struct TlsChange {
  bool yes = false;
  TlsSnapshot snapshot;

  void declare(Args& a);
};

Result<> fdb_tls_preflight(Context& ctx, const TlsPreflight& args);
Result<> fdb_tls_cutover(Context& ctx, const TlsChange& args);
Result<> fdb_tls_verify(Context& ctx, const TlsSnapshot& args);
Result<> fdb_tls_revert(Context& ctx, const TlsChange& args);

}  // namespace corveladm::commands
