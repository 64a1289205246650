// Build contexts with the bytes of their archives, each tenant's within its bound, and the
// built-in specifications, documents kept under a uuid and never looked into.
#include <algorithm>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandbox_templates/sandbox_templates.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {

Result<> MemSandboxTemplates::put_sandbox_build_context(SandboxBuildContext context,
                                                        std::string bytes, uint64_t max_contexts) {
  return frame_.change(
      writes("put_sandbox_build_context"), [&]() { return validate_build_context(context, bytes); },
      [&](Inner& inner) -> Result<> {
        auto& contexts = inner.sandbox->sandbox_build_context;
        // Counts by a full scan, taking in a context already stored under the same id. With two
        // held and a bound of two, the tenant's next put is refused whatever its id.
        const auto held =
            static_cast<uint64_t>(std::ranges::count_if(contexts, [&](const auto& entry) {
              return entry.second.first.tenant_id == context.tenant_id;
            }));
        if (held >= max_contexts)
          return service_limit_exceeded("sandbox_build_contexts", held, max_contexts);
        // The key is copied out before context is moved into the pair, since both are arguments of
        // one call with no fixed order between them.
        const Uuid id = context.id;
        contexts.insert_or_assign(id, std::pair{std::move(context), std::move(bytes)});
        return {};
      });
}

Result<StoredBuildContext> MemSandboxTemplates::get_sandbox_build_context(const Uuid& id) {
  return frame_.look(reads("get_sandbox_build_context"),
                     [&](const Inner& inner) -> Result<StoredBuildContext> {
                       const auto* found = TRY(stored(inner.sandbox->sandbox_build_context, id));
                       // found points into the table, so the metadata and the bytes are both
                       // copied into the result here.
                       return StoredBuildContext{found->first, found->second};
                     });
}

Result<> MemSandboxTemplates::delete_sandbox_build_context(const Uuid& id) {
  return frame_.change(writes("delete_sandbox_build_context"), [&](Inner& inner) -> Result<> {
    // The result of the erase is ignored, so a repeated delete succeeds. A place is freed at once,
    // because each put counts the tenant's contexts afresh.
    inner.sandbox->sandbox_build_context.erase(id);
    return {};
  });
}

Result<std::vector<SandboxBuildContext>> MemSandboxTemplates::list_sandbox_build_contexts() {
  return frame_.look(reads("list_sandbox_build_contexts"),
                     [](const Inner& inner) -> Result<std::vector<SandboxBuildContext>> {
                       std::vector<SandboxBuildContext> found;
                       // Takes just the metadata half of each pair, which keeps the archives'
                       // bytes out of the listing.
                       for (const auto& [id, entry] : inner.sandbox->sandbox_build_context)
                         found.push_back(entry.first);
                       return found;
                     });
}

Result<std::optional<record::Value>> MemSandboxTemplates::get_sandbox_builtin_spec(
    const Uuid& key) {
  return frame_.look(reads("get_sandbox_builtin_spec"),
                     [&](const Inner& inner) -> Result<std::optional<record::Value>> {
                       // A missing key is a success holding nullopt, unlike the not-found error of
                       // the context lookup above.
                       return copy_if_stored(inner.sandbox->sandbox_builtin_spec, key);
                     });
}

Result<> MemSandboxTemplates::put_sandbox_builtin_spec(const Uuid& key, record::Value spec) {
  return frame_.change(writes("put_sandbox_builtin_spec"), [&](Inner& inner) -> Result<> {
    // Replaces the document whole, so nothing of an earlier one under this key survives.
    inner.sandbox->sandbox_builtin_spec.insert_or_assign(key, std::move(spec));
    return {};
  });
}

}  // namespace corvel::store::mem
