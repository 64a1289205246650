// The billing input revision of an hour: what a preview of the hour's finalization records, and
// what a pin compares, so that a plan built on inputs that changed since is refused. Changes that
// touch an input of every hour (compute nodes, billing configuration) replace the store-wide
// stamp; the evidence or finalization of one hour replaces that hour's token, which also moves
// the revisions of the hours either side.
#pragma once

#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The store-wide stamp cut or padded with zeros to 16 bytes, then the tokens of the hour before,
/// the hour and the hour after, each as stored or 16 zero bytes when the hour has none. Only
/// those exact instants count.
std::string billing_revision_for(const Inner& inner, Time hour);

/// The 16 bytes of `token`, drawn before the lock, as the new store-wide stamp.
void replace_revision_stamp(Inner& inner, const Uuid& token);
/// The 16 bytes of `token` as the new token of `hour`.
void replace_billing_hour_token(Inner& inner, Time hour, const Uuid& token);

}  // namespace corvel::store::mem
