// The stored state of sandboxes, their templates, builds, pool and usage. Each field belongs to the
// operations that read or write it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/sandbox/pool.hpp"
#include "corveld-store/sandbox/sandbox.hpp"
#include "corveld-store/sandbox/templates.hpp"
#include "corveld-store/sandbox/usage.hpp"

namespace corvel::store::mem {

/// A name within its project, compared byte for byte.
using SandboxNameIn = std::pair<Uuid, std::string>;

inline Error sandbox_template_name_taken(const Uuid& project_id, std::string_view name) {
  return conflict("template {} already exists in project {}", quote(name), project_id.to_string());
}

inline Error sandbox_name_taken(const Uuid& project_id, std::string_view name) {
  return Error::of(StoreError{StoreError::NameTaken{fmt::format(
      "sandbox with name {} already exists in project {}", quote(name), project_id.to_string())}});
}

struct Sandboxes : Table<Sandbox> {
  using Table::Table;
  Unique<Uuid> sandbox_by_instance{[](const Sandbox& s) { return s.instance_id; },
                                   [](const Sandbox& s) {
                                     return conflict("instance {} already carries a sandbox",
                                                     s.instance_id.to_string());
                                   }};
  Unique<SandboxNameIn> sandbox_names{
      [](const Sandbox& s) { return SandboxNameIn{s.project_id, s.name}; },
      [](const Sandbox& s) { return sandbox_name_taken(s.project_id, s.name); }};
  CORVEL_TABLE_INDEXES(sandbox_by_instance, sandbox_names)
};

struct SandboxTemplates : PagedTable<SandboxTemplate> {
  using Table::Table;
  Unique<SandboxNameIn> sandbox_template_names{
      [](const SandboxTemplate& t) { return SandboxNameIn{t.project_id, t.name}; },
      [](const SandboxTemplate& t) { return sandbox_template_name_taken(t.project_id, t.name); }};
  CORVEL_TABLE_INDEXES(sandbox_template_names)
};

/// A node's pool entry: (node id, entry id).
using PoolKey = std::pair<Uuid, Uuid>;

struct SandboxArea {
  SandboxArea() = default;
  explicit SandboxArea(MapSeeds& seeds)
      : sandboxes(seeds),
        sandbox_usage(seeds.map<decltype(sandbox_usage)>()),
        sandbox_templates(seeds),
        sandbox_build_log(seeds.map<decltype(sandbox_build_log)>()),
        sandbox_builtin_spec(seeds.map<decltype(sandbox_builtin_spec)>()),
        sandbox_build_context(seeds.map<decltype(sandbox_build_context)>()) {}

  // Sandboxes, their ledger and the instances they are made on.
  Sandboxes sandboxes;
  /// Each sandbox's usage entries, oldest first; a list is never removed.
  HashMap<Uuid, std::vector<SandboxUsageEntry>> sandbox_usage;
  /// When the ledger began; none until it has.
  std::optional<Time> sandbox_usage_ledger_start;
  std::map<PoolKey, SandboxPoolEntry> sandbox_pool;
  std::map<Uuid, UnboundSandboxInstance> unbound_sandbox_instances;

  // Templates, their builds and logs, build contexts and built-in specifications.
  SandboxTemplates sandbox_templates;
  PagedTable<SandboxTemplateBuild> sandbox_template_builds;
  /// Each build's log in append order; none until its first append.
  HashMap<Uuid, std::vector<SandboxBuildLogLine>> sandbox_build_log;
  HashMap<Uuid, record::Value> sandbox_builtin_spec;
  /// A context's record and the bytes of its archive.
  HashMap<Uuid, std::pair<SandboxBuildContext, std::string>> sandbox_build_context;

  bool operator==(const SandboxArea&) const = default;
  CORVEL_AREA_TABLES(sandboxes, sandbox_templates, sandbox_template_builds)
};

}  // namespace corvel::store::mem
