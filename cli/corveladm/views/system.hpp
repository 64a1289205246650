// The table layouts of settings, audit events and operations.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/core.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::ConfigEntry> CONFIG;
extern const View<admin::AuditEvent> AUDIT_EVENT;
extern const View<admin::OperationSummary> OPERATION;

/// A text without its quotes, no value for null, and anything else as compact JSON.
Cell json_cell(const record::Value& value);

/// As much of a digest as a table shows.
std::string_view short_digest(std::string_view digest);

}  // namespace corveladm::views
