// A tenant's sandbox templates, named within their project, the builds their tags point at and
// each build's numbered log; the uploaded contexts of Dockerfile builds; and the built-in
// specifications, documents kept under a uuid. Every record handed out is a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/sandbox/templates.hpp"

namespace corvel::store {

/// A build context and the bytes of its archive.
struct StoredBuildContext {
  SandboxBuildContext context;
  std::string bytes;
};

class SandboxTemplateStore {
 public:
  virtual ~SandboxTemplateStore();

  virtual Result<SandboxTemplate> get_sandbox_template(const Uuid& id) = 0;
  /// The name compares byte for byte.
  virtual Result<SandboxTemplate> get_sandbox_template_by_name(const Uuid& project_id,
                                                               std::string_view name) = 0;
  /// The project's templates in id order; none for a project that does not exist.
  virtual Result<std::vector<SandboxTemplate>> list_sandbox_templates_in_project(
      const Uuid& project_id) = 0;
  /// Stored as given, in a project of its tenant, under a free name and id, while the tenant
  /// holds fewer than `max_templates`.
  virtual Result<SandboxTemplate> create_sandbox_template(SandboxTemplate template_,
                                                          uint64_t max_templates) = 0;
  /// The whole new record, pinned to the generation the caller read; it stays in its project.
  virtual Result<SandboxTemplate> update_sandbox_template(SandboxTemplate template_,
                                                          uint64_t expected_generation) = 0;
  /// Takes the template's builds and their logs with it, and gives the builds back.
  virtual Result<std::vector<SandboxTemplateBuild>> delete_sandbox_template(const Uuid& id) = 0;

  /// Stored whole under its id, replacing any build there; its template must be stored.
  virtual Result<> put_sandbox_template_build(SandboxTemplateBuild build) = 0;
  virtual Result<SandboxTemplateBuild> get_sandbox_template_build(const Uuid& id) = 0;
  /// Takes the build's log with it; a missing build is no error.
  virtual Result<> delete_sandbox_template_build(const Uuid& id) = 0;
  /// The template's builds in id order.
  virtual Result<std::vector<SandboxTemplateBuild>> list_sandbox_template_builds(
      const Uuid& template_id) = 0;
  /// The queued and building builds of every template, in id order.
  virtual Result<std::vector<SandboxTemplateBuild>> list_active_sandbox_template_builds() = 0;
  /// Numbers the lines after the log's last and keeps what fits in 4000 lines; gives the last
  /// line's number.
  virtual Result<uint64_t> append_sandbox_build_log(const Uuid& build_id,
                                                    std::vector<NewSandboxBuildLogLine> lines) = 0;
  /// At most `limit` lines numbered after `after`.
  virtual Result<std::vector<SandboxBuildLogLine>> list_sandbox_build_log(const Uuid& build_id,
                                                                          uint64_t after,
                                                                          uint64_t limit) = 0;

  /// Stored with its bytes, replacing any context under its id, while the tenant holds fewer
  /// than `max_contexts` (the one being replaced counted).
  virtual Result<> put_sandbox_build_context(SandboxBuildContext context, std::string bytes,
                                             uint64_t max_contexts) = 0;
  virtual Result<StoredBuildContext> get_sandbox_build_context(const Uuid& id) = 0;
  /// A missing context is no error.
  virtual Result<> delete_sandbox_build_context(const Uuid& id) = 0;
  /// Every tenant's contexts, without their bytes, in no fixed order.
  virtual Result<std::vector<SandboxBuildContext>> list_sandbox_build_contexts() = 0;

  /// None when nothing is stored under the key.
  virtual Result<std::optional<record::Value>> get_sandbox_builtin_spec(const Uuid& key) = 0;
  virtual Result<> put_sandbox_builtin_spec(const Uuid& key, record::Value spec) = 0;
};

}  // namespace corvel::store
