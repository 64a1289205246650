// Sandbox templates: unique by name within their project, counted against their tenant's bound,
// updated whole under the generation the caller read, and deleted with their builds.
#include <algorithm>

#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandbox_templates/sandbox_templates.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

// Both callers add one record at a time, so requested is fixed at 1: two held against a limit of
// two reads as 2 in use plus 1 requested exceeds 2. The message names the limit by the text passed
// as name.
Error service_limit_exceeded(std::string_view name, uint64_t in_use, uint64_t limit) {
  return Error::of(StoreError{StoreError::LimitExceeded{
      .dimension = Dimension::Projects,
      .source = LimitSource::Service,
      .limit = limit,
      .in_use = in_use,
      .requested = 1,
      .service_limit = name,
  }});
}

Result<SandboxTemplate> MemSandboxTemplates::get_sandbox_template(const Uuid& id) {
  return frame_.look(reads("get_sandbox_template"),
                     [&](const Inner& inner) -> Result<SandboxTemplate> {
                       return *TRY(stored(inner.sandbox->sandbox_templates, id));
                     });
}

Result<SandboxTemplate> MemSandboxTemplates::get_sandbox_template_by_name(const Uuid& project_id,
                                                                          std::string_view name) {
  return frame_.look(
      reads("get_sandbox_template_by_name"), [&](const Inner& inner) -> Result<SandboxTemplate> {
        const auto& templates = inner.sandbox->sandbox_templates;
        // The name index gives the id, and the row is then read from the table. The match is exact
        // in case and spaces. The key holds its own string, hence the copy of name.
        const Uuid* id =
            templates.sandbox_template_names.find(SandboxNameIn{project_id, std::string(name)});
        if (!id) return not_found();
        return *TRY(stored(templates, *id));
      });
}

Result<std::vector<SandboxTemplate>> MemSandboxTemplates::list_sandbox_templates_in_project(
    const Uuid& project_id) {
  return frame_.look(reads("list_sandbox_templates_in_project"),
                     [&](const Inner& inner) -> Result<std::vector<SandboxTemplate>> {
                       std::vector<SandboxTemplate> found;
                       // The loop variable hides the lookup helper of the same name, which
                       // therefore cannot be called inside this loop.
                       for (const auto& [id, stored] : inner.sandbox->sandbox_templates) {
                         if (stored.project_id == project_id) found.push_back(stored);
                       }
                       return found;
                     });
}

Result<SandboxTemplate> MemSandboxTemplates::create_sandbox_template(SandboxTemplate template_,
                                                                     uint64_t max_templates) {
  return frame_.change(
      writes("create_sandbox_template"), [&]() { return template_.validate(); },
      [&](Inner& inner) -> Result<SandboxTemplate> {
        auto& templates = inner.sandbox->sandbox_templates;
        // Runs first, so a project of another tenant answers not found before the name or the
        // count can reveal anything about it.
        TRY(owned(inner.tenancy->projects, template_.project_id, template_.tenant_id,
                  &Project::tenant_id));
        // Comes before the count, so a taken name is reported as such even to a tenant at its
        // limit.
        if (templates.sandbox_template_names.contains(
                SandboxNameIn{template_.project_id, template_.name}))
          return sandbox_template_name_taken(template_.project_id, template_.name);
        // An id already stored would replace another template and strand its name.
        if (templates.contains(template_.id))
          return conflict("template {} already exists", template_.id.to_string());
        // Counts over all of the tenant's projects: one template in each of two projects uses up a
        // bound of two.
        const auto held =
            static_cast<uint64_t>(std::ranges::count_if(templates, [&](const auto& entry) {
              return entry.second.tenant_id == template_.tenant_id;
            }));
        if (held >= max_templates)
          return service_limit_exceeded("sandbox_templates", held, max_templates);
        // Passed without a move, since template_ is still needed as the answer.
        TRY(templates.put(template_.id, template_));
        return template_;
      });
}

Result<SandboxTemplate> MemSandboxTemplates::update_sandbox_template(SandboxTemplate template_,
                                                                     uint64_t expected_generation) {
  return frame_.change(
      writes("update_sandbox_template"), [&]() { return template_.validate_shape(); },
      [&](Inner& inner) -> Result<SandboxTemplate> {
        auto& templates = inner.sandbox->sandbox_templates;
        // Refers to the row inside the table, so it may be read only until put replaces that row.
        const SandboxTemplate& current = *TRY(stored(templates, template_.id));
        // The description is judged against the stored template, and before the generation, so a
        // bad one is reported even when the caller's copy is stale.
        if (auto changed = template_.check_description_change(current); !changed)
          return as_store_error(changed.error());
        // Of two updates that both read generation 7, the first stores 8 and the second, still
        // expecting 7, stops here.
        if (current.generation != expected_generation)
          return conflict("the template changed since it was read");
        if (current.tenant_id != template_.tenant_id || current.project_id != template_.project_id)
          return conflict("a template cannot move between projects");
        // Derived from the checked value, so whatever generation the caller left in template_ has
        // no effect.
        template_.generation = expected_generation + 1;
        // No name check is made above: a rename onto a name taken in the project is refused by
        // put, and TRY passes that error on.
        TRY(templates.put(template_.id, template_));
        return template_;
      });
}

Result<std::vector<SandboxTemplateBuild>> MemSandboxTemplates::delete_sandbox_template(
    const Uuid& id) {
  return frame_.change(writes("delete_sandbox_template"),
                       [&](Inner& inner) -> Result<std::vector<SandboxTemplateBuild>> {
                         auto& area = *inner.sandbox;
                         // A missing id stops here, before any build is touched.
                         if (!area.sandbox_templates.erase(id)) return not_found();
                         // Ids are collected first because erasing a row inside the range-for
                         // could invalidate its iterator.
                         std::vector<Uuid> ids;
                         for (const auto& [build_id, build] : area.sandbox_template_builds) {
                           if (build.template_id == id) ids.push_back(build_id);
                         }
                         std::vector<SandboxTemplateBuild> removed;
                         for (const Uuid& build_id : ids) {
                           // erase hands back the removed row, which is how the builds reach the
                           // caller.
                           if (auto build = area.sandbox_template_builds.erase(build_id))
                             removed.push_back(*std::move(build));
                           area.sandbox_build_log.erase(build_id);
                         }
                         return removed;
                       });
}

std::unique_ptr<SandboxTemplateStore> make_sandbox_template_store(Frame& frame) {
  return std::make_unique<MemSandboxTemplates>(frame);
}

}  // namespace corvel::store::mem
