// Taking a host's secrets out of the documents that a compute node reports, before they are
// stored or shown.
#pragma once

#include "corvel-record/value.hpp"

namespace corvel::store {

/// Without "root_shadow" and "rabbitmq", at the top and directly under "Boot Parameters".
record::Value scrub_sysinfo_secrets(record::Value sysinfo);

/// Drops the entries whose keys end in "_pw" from every "internal_metadata" object, at any depth.
void scrub_status_secrets(record::Value& status);

}  // namespace corvel::store
