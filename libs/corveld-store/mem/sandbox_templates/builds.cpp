// Template builds, stored whole under their id while their template is stored, and each build's
// log of numbered lines, at most 4000 of them.
#include <algorithm>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandbox_templates/sandbox_templates.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {
namespace {

// Scans the whole build table and copies the rows that keep accepts, so the cost grows with all
// stored builds, not with the matches. Results follow the table's own order.
std::vector<SandboxTemplateBuild> builds_where(const Inner& inner, auto&& keep) {
  std::vector<SandboxTemplateBuild> found;
  for (const auto& [id, build] : inner.sandbox->sandbox_template_builds) {
    if (keep(build)) found.push_back(build);
  }
  return found;
}

}  // namespace

Result<> MemSandboxTemplates::put_sandbox_template_build(SandboxTemplateBuild build) {
  return frame_.change(
      writes("put_sandbox_template_build"), [&]() { return build.validate(); },
      [&](Inner& inner) -> Result<> {
        // Checked on replacements too, so a build cannot be moved under an absent template.
        // delete_sandbox_template relies on this link when it collects builds by template_id.
        if (!inner.sandbox->sandbox_templates.contains(build.template_id)) return not_found();
        // Copied first, because the next call moves from build and its arguments have no fixed
        // order of evaluation.
        const Uuid id = build.id;
        return inner.sandbox->sandbox_template_builds.put(id, std::move(build));
      });
}

Result<SandboxTemplateBuild> MemSandboxTemplates::get_sandbox_template_build(const Uuid& id) {
  return frame_.look(reads("get_sandbox_template_build"),
                     [&](const Inner& inner) -> Result<SandboxTemplateBuild> {
                       return *TRY(stored(inner.sandbox->sandbox_template_builds, id));
                     });
}

Result<> MemSandboxTemplates::delete_sandbox_template_build(const Uuid& id) {
  return frame_.change(writes("delete_sandbox_template_build"), [&](Inner& inner) -> Result<> {
    // Both erases go together so that no log outlives its build. Their results are ignored, so
    // deleting an absent build succeeds.
    inner.sandbox->sandbox_template_builds.erase(id);
    inner.sandbox->sandbox_build_log.erase(id);
    return {};
  });
}

Result<std::vector<SandboxTemplateBuild>> MemSandboxTemplates::list_sandbox_template_builds(
    const Uuid& template_id) {
  return frame_.look(reads("list_sandbox_template_builds"),
                     [&](const Inner& inner) -> Result<std::vector<SandboxTemplateBuild>> {
                       return builds_where(inner, [&](const SandboxTemplateBuild& build) {
                         return build.template_id == template_id;
                       });
                     });
}

Result<std::vector<SandboxTemplateBuild>>
MemSandboxTemplates::list_active_sandbox_template_builds() {
  return frame_.look(reads("list_active_sandbox_template_builds"),
                     [&](const Inner& inner) -> Result<std::vector<SandboxTemplateBuild>> {
                       return builds_where(inner, [](const SandboxTemplateBuild& build) {
                         return is_active(build.status);
                       });
                     });
}

Result<uint64_t> MemSandboxTemplates::append_sandbox_build_log(
    const Uuid& build_id, std::vector<NewSandboxBuildLogLine> lines) {
  return frame_.change(writes("append_sandbox_build_log"), [&](Inner& inner) -> Result<uint64_t> {
    // Must come before operator[], which would otherwise create a log for a build that does not
    // exist.
    if (!inner.sandbox->sandbox_template_builds.contains(build_id)) return not_found();
    auto& log = inner.sandbox->sandbox_build_log[build_id];
    // Numbering goes on from the last stored line. The loop stores whatever number_log_lines
    // returns, so the bound is applied there: with last at 3998, five lines yield 3999 and 4000
    // and the rest are dropped.
    const uint64_t last = log.empty() ? 0 : log.back().seq;
    for (auto& line : number_log_lines(last, std::move(lines))) log.push_back(std::move(line));
    // Appending no lines to a new log leaves it empty, and back() on an empty log is undefined,
    // hence the 0.
    return log.empty() ? 0 : log.back().seq;
  });
}

Result<std::vector<SandboxBuildLogLine>> MemSandboxTemplates::list_sandbox_build_log(
    const Uuid& build_id, uint64_t after, uint64_t limit) {
  return frame_.look(reads("list_sandbox_build_log"),
                     [&](const Inner& inner) -> Result<std::vector<SandboxBuildLogLine>> {
                       std::vector<SandboxBuildLogLine> found;
                       const auto log = inner.sandbox->sandbox_build_log.find(build_id);
                       // A build without a log, or no build at all, reads as an empty list, not as
                       // an error.
                       if (log == inner.sandbox->sandbox_build_log.end()) return found;
                       for (const auto& line : log->second) {
                         // Checked before a line is taken, so a limit of 0 returns nothing. The
                         // comparison with after is strict: after 20 in a log of 25 gives 21 to
                         // 25.
                         if (found.size() >= limit) break;
                         if (line.seq > after) found.push_back(line);
                       }
                       return found;
                     });
}

}  // namespace corvel::store::mem
