#include "corveld-store/mem/routines/billing_revision.hpp"

#include <chrono>

#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

constexpr size_t TOKEN = 16;

std::string bytes_of(const Uuid& token) {
  return {reinterpret_cast<const char*>(token.bytes.data()), token.bytes.size()};
}

}  // namespace

std::string billing_revision_for(const Inner& inner, Time hour) {
  std::string revision = inner.revision_stamp;
  revision.resize(TOKEN, '\0');
  const auto& tokens = inner.ledger->billing_revisions;
  for (const Time at : {hour - std::chrono::hours(1), hour, hour + std::chrono::hours(1)}) {
    const auto found = tokens.find(at);
    revision += found == tokens.end() ? std::string(TOKEN, '\0') : found->second;
  }
  return revision;
}

void replace_revision_stamp(Inner& inner, const Uuid& token) {
  inner.revision_stamp = bytes_of(token);
}

void replace_billing_hour_token(Inner& inner, Time hour, const Uuid& token) {
  inner.ledger->billing_revisions.insert_or_assign(hour, bytes_of(token));
}

}  // namespace corvel::store::mem
