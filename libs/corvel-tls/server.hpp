// The server side of TLS: bundles chosen by the name that a client asks for (SNI), and replaced
// while the server runs. A handshake sees the old list or the new one, never a mixture.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-tls/bundle.hpp"

struct ssl_ctx_st;

namespace corvel::tls {

class SniResolver {
 public:
  /// The slots as they are now; a later `replace` does not change them.
  std::shared_ptr<const std::vector<Slot>> read_slots() const;
  void replace(std::vector<Slot> slots);

  /// The key of the first slot that serves the name, else of the first slot. Null without slots.
  std::shared_ptr<const CertifiedKey> resolve(std::optional<std::string_view> server_name) const;

  /// Shows no slot, name or key.
  std::string to_string() const { return "SniResolver { .. }"; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<Slot>> slots_ = std::make_shared<std::vector<Slot>>();
};

class ServerTls {
 public:
  /// The first bundle is the default and must load. One of the others that does not is logged and
  /// left out.
  static Result<ServerTls> load(std::vector<BundlePaths> bundles);

  /// Reads the bundles again, and says whether anything changed. A failure keeps what is served.
  Result<bool> reload();

  /// Makes a server's context serve these bundles. This object, or a copy, must outlive it.
  void configure(ssl_ctx_st& context) const;

  /// The metadata of the default bundle.
  std::optional<BundleMeta> current_meta() const;

  std::string to_string() const { return "ServerTls { .. }"; }

 private:
  explicit ServerTls(std::vector<BundlePaths> bundles) : bundles_(std::move(bundles)) {}

  std::vector<BundlePaths> bundles_;
  std::shared_ptr<SniResolver> resolver_ = std::make_shared<SniResolver>();
};

}  // namespace corvel::tls
