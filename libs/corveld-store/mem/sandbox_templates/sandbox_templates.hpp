// `SandboxTemplateStore` in memory. Its bodies are split by subject: templates.cpp, builds.cpp and
// contexts.cpp (build contexts and built-in specifications).
#pragma once

#include "corveld-store/contract/sandbox_template_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Keeps no records itself: each method hands frame_ a callback, through look to read or change to
// write, and works on the Inner passed to it. Records are returned by value, so callers hold no
// reference into the tables.
class MemSandboxTemplates final : public SandboxTemplateStore {
 public:
  explicit MemSandboxTemplates(Frame& frame) : frame_(frame) {}

  Result<SandboxTemplate> get_sandbox_template(const Uuid& id) override;
  Result<SandboxTemplate> get_sandbox_template_by_name(const Uuid& project_id,
                                                       std::string_view name) override;
  Result<std::vector<SandboxTemplate>> list_sandbox_templates_in_project(
      const Uuid& project_id) override;
  // Keeps the generation it is given; later updates raise it by one. max_templates covers the
  // tenant's templates in all projects together.
  Result<SandboxTemplate> create_sandbox_template(SandboxTemplate template_,
                                                  uint64_t max_templates) override;
  // expected_generation is the one the caller read. The generation inside template_ is
  // overwritten, not compared.
  Result<SandboxTemplate> update_sandbox_template(SandboxTemplate template_,
                                                  uint64_t expected_generation) override;
  // Returns the builds removed along with the template, since they can no longer be read
  // afterwards.
  Result<std::vector<SandboxTemplateBuild>> delete_sandbox_template(const Uuid& id) override;

  Result<> put_sandbox_template_build(SandboxTemplateBuild build) override;
  Result<SandboxTemplateBuild> get_sandbox_template_build(const Uuid& id) override;
  Result<> delete_sandbox_template_build(const Uuid& id) override;
  Result<std::vector<SandboxTemplateBuild>> list_sandbox_template_builds(
      const Uuid& template_id) override;
  Result<std::vector<SandboxTemplateBuild>> list_active_sandbox_template_builds() override;
  // Returns the seq of the log's last line after the append, or 0 for a log still empty.
  Result<uint64_t> append_sandbox_build_log(const Uuid& build_id,
                                            std::vector<NewSandboxBuildLogLine> lines) override;
  // To read on, pass the last seq seen as after.
  Result<std::vector<SandboxBuildLogLine>> list_sandbox_build_log(const Uuid& build_id,
                                                                  uint64_t after,
                                                                  uint64_t limit) override;

  // The tenant's count must be below max_contexts before the call, even when the id is already
  // stored.
  Result<> put_sandbox_build_context(SandboxBuildContext context, std::string bytes,
                                     uint64_t max_contexts) override;
  Result<StoredBuildContext> get_sandbox_build_context(const Uuid& id) override;
  Result<> delete_sandbox_build_context(const Uuid& id) override;
  Result<std::vector<SandboxBuildContext>> list_sandbox_build_contexts() override;
  Result<std::optional<record::Value>> get_sandbox_builtin_spec(const Uuid& key) override;
  Result<> put_sandbox_builtin_spec(const Uuid& key, record::Value spec) override;

 private:
  // Not owned, so the frame must outlive this object.
  Frame& frame_;
};

/// A fixed limit of the service, as a tenant's count of `name` meets it.
Error service_limit_exceeded(std::string_view name, uint64_t in_use, uint64_t limit);

}  // namespace corvel::store::mem
