/*
 * Picks a certificate for each handshake by the server name that the client sends.
 * ServerTls::reload reads the bundles into a new list of slots and swaps it into the resolver.
 * choose_certificate, installed by configure, asks that resolver anew each time, so configured
 * contexts follow later reloads. The resolver must therefore outlive the handshakes of those
 * contexts.
 */
#include "corvel-tls/server.hpp"

#include <openssl/ssl.h>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"

namespace corvel::tls {
namespace {

constexpr Logger LOG{"corvel_tls::server"};

bool name_matches(std::string_view pattern, std::string_view name) {
  const auto parent = strip_prefix(pattern, "*.");
  if (!parent) return equals_ignoring_ascii_case(pattern, name);

  // For the pattern *.example.com, a.example.com leaves example.com and matches, while
  // a.b.example.com leaves b.example.com and does not.
  const auto halves = split_once(name, ".");
  return halves && equals_ignoring_ascii_case(*parent, halves->second);
}

int choose_certificate(SSL* connection, void* resolver) {
  std::optional<std::string_view> server_name;
  if (const char* name = SSL_get_servername(connection, TLSEXT_NAMETYPE_host_name)) {
    server_name = name;
  }
  const auto key = static_cast<const SniResolver*>(resolver)->resolve(server_name);
  return key && key->present_on(*connection);
}

Result<std::vector<Slot>> load_slots(const std::vector<BundlePaths>& bundles) {
  std::vector<Slot> slots;
  for (const auto& paths : bundles) {
    // The first bundle is the fallback, so its failure fails the call; a later one is skipped with
    // a warning.
    if (slots.empty()) {
      slots.push_back(TRY(Slot::load(paths)));
    } else if (!paths.is_present()) {
      LOG.warn("no certificate bundle to serve dir={}", paths.dir);
    } else if (auto slot = Slot::load(paths)) {
      slots.push_back(*std::move(slot));
    } else {
      LOG.warn("skipping a certificate bundle dir={} error={}", paths.dir, slot.error());
    }
  }
  return slots;
}

}  // namespace

std::shared_ptr<const std::vector<Slot>> SniResolver::read_slots() const {
  // The lock covers only the copy of the pointer. A handshake keeps its list alive even if replace
  // swaps in another.
  const std::lock_guard lock(mutex_);
  return slots_;
}

void SniResolver::replace(std::vector<Slot> slots) {
  const std::lock_guard lock(mutex_);
  slots_ = std::make_shared<std::vector<Slot>>(std::move(slots));
}

std::shared_ptr<const CertifiedKey> SniResolver::resolve(
    std::optional<std::string_view> server_name) const {
  const auto slots = read_slots();
  for (const auto& slot : *slots) {
    for (const auto& pattern : slot.names()) {
      // Slot order decides: a wildcard in an earlier slot beats an exact name in a later one.
      if (server_name && name_matches(pattern, *server_name)) return slot.key;
    }
  }
  // Reached without a server name as well as with an unmatched one. A null result makes
  // choose_certificate return 0, which ends the handshake.
  return slots->empty() ? nullptr : slots->front().key;
}

Result<ServerTls> ServerTls::load(std::vector<BundlePaths> bundles) {
  ServerTls server(std::move(bundles));
  TRY(server.reload());
  return server;
}

Result<bool> ServerTls::reload() {
  // A failure returns here, before replace, so the previous slots stay in service.
  auto slots = TRY(load_slots(bundles_));
  if (slots_equivalent(slots, *resolver_->read_slots())) return false;

  resolver_->replace(std::move(slots));
  return true;
}

void ServerTls::configure(SSL_CTX& context) const {
  SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
  SSL_CTX_set_cert_cb(&context, choose_certificate, resolver_.get());
}

std::optional<BundleMeta> ServerTls::current_meta() const {
  const auto slots = resolver_->read_slots();
  return slots->empty() ? std::nullopt : slots->front().meta;
}

}  // namespace corvel::tls
