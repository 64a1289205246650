/*
 * Drives the template store through its public interface on the fixture's store, with small
 * integers turned into ids. One test follows a template through creation, rename and deletion, one
 * runs a table of refused calls, and the other two cover builds with their logs and contexts with
 * built-in specifications. Steps within a test depend on their order, since later expectations
 * count on what earlier calls stored. Many refused writes run inside EXPECT_UNCHANGED, so that an
 * error which still altered the store would fail the test.
 */
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/sandbox_template_store.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class SandboxTemplates : public NetTest {
 protected:
  SandboxTemplateStore& templates() { return store.sandbox_templates(); }

  // A generation of 7 and two different times make it visible if the store replaced the values it
  // was given. A first update must then expect 7 and yield 8.
  SandboxTemplate draft(int n, std::string name, const Uuid& in_project) {
    return SandboxTemplate{.id = id(n),
                           .tenant_id = tenant,
                           .project_id = in_project,
                           .name = std::move(name),
                           .generation = 7,
                           .created_at = Time::from_unix(5),
                           .updated_at = Time::from_unix(6)};
  }
  // project_id stays the fixture's project whatever template_id says. The default status, Queued,
  // counts as active.
  SandboxTemplateBuild build(
      int n, const Uuid& template_id,
      SandboxTemplateBuildStatus status = SandboxTemplateBuildStatus::Queued) {
    return SandboxTemplateBuild{.id = id(n),
                                .template_id = template_id,
                                .tenant_id = tenant,
                                .project_id = project,
                                .status = status,
                                .tag = "latest"};
  }
  // Keeps the order of the records, so comparing ids also checks the order of a listing.
  static std::vector<Uuid> ids(const auto& records) {
    std::vector<Uuid> found;
    for (const auto& record : records) found.push_back(record.id);
    return found;
  }
};

TEST_F(SandboxTemplates, ATemplateLivesByNameInItsProjectAndLeavesWithItsBuilds) {
  // A second project of the same tenant, so that the name py can be used twice.
  add_project(tenant, id(903));
  // Stored as given; listed in id order whatever the order of creation.
  EXPECT_EQ(templates().create_sandbox_template(draft(12, "py", project), 10).value().generation,
            7U);
  ASSERT_TRUE(templates().create_sandbox_template(draft(11, "go", project), 10));
  // Names are unique per project, so py is accepted again here.
  ASSERT_TRUE(templates().create_sandbox_template(draft(13, "py", id(903)), 10));
  EXPECT_EQ(ids(templates().list_sandbox_templates_in_project(project).value()),
            (std::vector<Uuid>{id(11), id(12)}));
  // An unknown project lists as empty, not as an error.
  EXPECT_TRUE(templates().list_sandbox_templates_in_project(id(999)).value().empty());
  EXPECT_EQ(templates().get_sandbox_template_by_name(project, "py").value().id, id(12));
  EXPECT_EQ(templates().get_sandbox_template(id(12)).value().created_at, Time::from_unix(5));
  // A different case, a trailing space and an unused name must all miss.
  for (const char* other : {"Py", "py ", "rb"})
    EXPECT_EQ(store_text(templates().get_sandbox_template_by_name(project, other)), "not found");

  // A rename frees the old name; two updates pinned to one read: the second is refused.
  auto renamed = draft(12, "python", project);
  EXPECT_EQ(templates().update_sandbox_template(renamed, 7).value().generation, 8U);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(templates().update_sandbox_template(renamed, 7)),
                                    "conflict: the template changed since it was read"));
  EXPECT_EQ(store_text(templates().get_sandbox_template_by_name(project, "py")), "not found");
  // Succeeds only if the rename dropped py from the name index.
  ASSERT_TRUE(templates().create_sandbox_template(draft(14, "py", project), 10));

  // The template's builds and their logs go with it, active or not, in id order.
  ASSERT_TRUE(templates().put_sandbox_template_build(build(22, id(12))));
  // Stored after 22, so the ids returned by the delete show the table's order, not the order of
  // insertion.
  ASSERT_TRUE(
      templates().put_sandbox_template_build(build(21, id(12), SandboxTemplateBuildStatus::Ready)));
  // Belongs to another template and must survive the delete.
  ASSERT_TRUE(templates().put_sandbox_template_build(build(23, id(11))));
  ASSERT_TRUE(templates().append_sandbox_build_log(id(22), {{.stream = "stdout", .line = "x"}}));
  EXPECT_EQ(ids(templates().delete_sandbox_template(id(12)).value()),
            (std::vector<Uuid>{id(21), id(22)}));
  EXPECT_EQ(store_text(templates().get_sandbox_template_build(id(22))), "not found");
  // Listing does not look for the build, so lines left behind would show up here: an empty result
  // means the log itself was erased.
  EXPECT_TRUE(templates().list_sandbox_build_log(id(22), 0, 10).value().empty());
  EXPECT_TRUE(templates().get_sandbox_template_build(id(23)));
  EXPECT_EQ(store_text(templates().delete_sandbox_template(id(12))), "not found");
  // The delete must also free the name the template had last.
  EXPECT_TRUE(templates().create_sandbox_template(draft(15, "python", project), 10));
}

TEST_F(SandboxTemplates, RefusalsChangeNothing) {
  // Gives project 801 to tenant 800, for the case of a project the fixture's tenant does not own.
  add_project(id(800), id(801));
  add_project(tenant, id(903));
  ASSERT_TRUE(templates().create_sandbox_template(draft(11, "go", project), 2));
  // With one template in each of two projects the tenant is at a bound of 2, which the limit cases
  // below pass again.
  ASSERT_TRUE(templates().create_sandbox_template(draft(12, "py", id(903)), 2));
  const std::string taken =
      "conflict: template \"go\" already exists in project " + project.to_string();
  auto bad_description = draft(11, "go", project);
  // Sent with an expected generation of 1 instead of 7, so two rules are broken at once and the
  // table fixes which one is reported.
  bad_description.description = std::string("a\x01");
  auto moved = draft(11, "go", id(903));
  auto other_tenant = draft(11, "go", project);
  // Keeps the project and changes just the tenant, so the tenant half of the move check is tested
  // by itself.
  other_tenant.tenant_id = id(800);
  const struct {
    const char* what;
    // Held as a callable so that the call runs inside EXPECT_UNCHANGED, not while the table is
    // being built.
    std::function<std::string()> call;
    std::string text;
  } cases[] = {
      {"another tenant's project",
       [&] { return store_text(templates().create_sandbox_template(draft(13, "rb", id(801)), 9)); },
       "not found"},
      {"a taken name, before the limit",
       [&] { return store_text(templates().create_sandbox_template(draft(13, "go", project), 2)); },
       taken},
      {"a stored id",
       [&] { return store_text(templates().create_sandbox_template(draft(12, "rb", project), 9)); },
       "conflict: template " + id(12).to_string() + " already exists"},
      {"the tenant's limit, across projects",
       [&] { return store_text(templates().create_sandbox_template(draft(13, "rb", project), 2)); },
       "sandbox_templates limit exceeded (Service): 2 in use plus 1 requested exceeds 2"},
      {"a bad description, before a stale generation",
       [&] { return store_text(templates().update_sandbox_template(bad_description, 1)); },
       "conflict: template description contains the invisible character U+0001; remove it"},
      {"a move", [&] { return store_text(templates().update_sandbox_template(moved, 7)); },
       "conflict: a template cannot move between projects"},
      {"a move to another tenant",
       [&] { return store_text(templates().update_sandbox_template(other_tenant, 7)); },
       "conflict: a template cannot move between projects"},
      {"a missing template",
       [&] { return store_text(templates().update_sandbox_template(draft(19, "x", project), 7)); },
       "not found"},
      {"a build of no template",
       [&] { return store_text(templates().put_sandbox_template_build(build(30, id(19)))); },
       "not found"},
      {"a log of no build",
       [&] { return store_text(templates().append_sandbox_build_log(id(30), {})); }, "not found"},
  };
  for (const auto& each : cases) {
    // All cases share this line, so what is needed to tell which one failed.
    EXPECT_UNCHANGED(store, EXPECT_EQ(each.call(), each.text) << each.what);
  }
  // A rename onto a name taken in the project.
  ASSERT_TRUE(templates().create_sandbox_template(draft(13, "rb", id(903)), 9));
  // Template 13 was created as rb, while py in project 903 belongs to template 12, so the clash is
  // with another row.
  auto rename = draft(13, "py", id(903));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(templates().update_sandbox_template(rename, 7)),
                                    "conflict: template \"py\" already exists in project " +
                                        id(903).to_string()));
}

TEST_F(SandboxTemplates, BuildsAreReplacedWholeAndLogsStopAt4000Lines) {
  ASSERT_TRUE(templates().create_sandbox_template(draft(11, "go", project), 9));
  ASSERT_TRUE(templates().create_sandbox_template(draft(12, "py", project), 9));
  // This build is Ready and the next two are Building and Failed; just the Building one is listed
  // as active below.
  ASSERT_TRUE(
      templates().put_sandbox_template_build(build(22, id(11), SandboxTemplateBuildStatus::Ready)));
  ASSERT_TRUE(templates().put_sandbox_template_build(
      build(21, id(11), SandboxTemplateBuildStatus::Building)));
  ASSERT_TRUE(templates().put_sandbox_template_build(
      build(23, id(12), SandboxTemplateBuildStatus::Failed)));
  EXPECT_EQ(ids(templates().list_active_sandbox_template_builds().value()),
            (std::vector<Uuid>{id(21)}));
  // A second put replaces the first whole: back to queued, under another template.
  ASSERT_TRUE(templates().put_sandbox_template_build(build(22, id(12))));
  EXPECT_EQ(ids(templates().list_active_sandbox_template_builds().value()),
            (std::vector<Uuid>{id(21), id(22)}));
  EXPECT_EQ(ids(templates().list_sandbox_template_builds(id(12)).value()),
            (std::vector<Uuid>{id(22), id(23)}));

  // Appending nothing uses up no number, so the last seq is still 0.
  EXPECT_EQ(templates().append_sandbox_build_log(id(21), {}).value(), 0U);
  std::vector<NewSandboxBuildLogLine> lines(25, {.stream = "stdout", .line = "ok"});
  // 2047 bytes and a two-byte character make 2049. A cut at 2048 would split that character, so
  // 2047 bytes remain, as checked below.
  lines[0].line = std::string(2047, 'a') + "\xc3\xa9";  // the character across the cut is left out
  EXPECT_EQ(templates().append_sandbox_build_log(id(21), lines).value(), 25U);
  // Reads one page of the log and keeps just the numbers of its lines.
  const auto seqs = [&](uint64_t after, uint64_t limit) {
    std::vector<uint64_t> found;
    for (const auto& line : templates().list_sandbox_build_log(id(21), after, limit).value())
      found.push_back(line.seq);
    return found;
  };
  EXPECT_EQ(seqs(0, 3), (std::vector<uint64_t>{1, 2, 3}));
  // after is exclusive, and the page is short because the log ends before the limit is reached.
  EXPECT_EQ(seqs(20, 10), (std::vector<uint64_t>{21, 22, 23, 24, 25}));
  EXPECT_TRUE(seqs(25, 10).empty());
  EXPECT_TRUE(seqs(0, 0).empty());
  EXPECT_EQ(templates().list_sandbox_build_log(id(21), 0, 1).value()[0].line.size(), 2047U);

  // The 25 lines already stored and these 3973 make 3998, two short of the bound.
  std::vector<NewSandboxBuildLogLine> many(3973, {.stream = "stderr", .line = "x"});
  EXPECT_EQ(templates().append_sandbox_build_log(id(21), many).value(), 3998U);
  // Five lines are offered with room for two: 3999 and 4000 are kept, and the rest are dropped
  // without an error.
  EXPECT_EQ(templates().append_sandbox_build_log(id(21), std::vector(5, many[0])).value(), 4000U);
  // A full log takes nothing more and still answers with its last seq.
  EXPECT_EQ(templates().append_sandbox_build_log(id(21), std::vector(5, many[0])).value(), 4000U);
  // The numbers end at 4000, so the lines offered beyond the bound did not push out earlier ones.
  EXPECT_EQ(seqs(3995, 10), (std::vector<uint64_t>{3996, 3997, 3998, 3999, 4000}));

  ASSERT_TRUE(templates().delete_sandbox_template_build(id(21)));
  ASSERT_TRUE(templates().delete_sandbox_template_build(id(21)));  // a missing build is no error
  // Even an empty append needs its build to exist.
  EXPECT_EQ(store_text(templates().append_sandbox_build_log(id(21), {})), "not found");
  EXPECT_TRUE(seqs(0, 10).empty());
}

TEST_F(SandboxTemplates, ContextsAreBoundedBySizeAndByTenantAndSpecsAreKeptAsGiven) {
  // The size is given apart from the bytes, so that a case can make the two disagree.
  const auto context = [&](int n, const Uuid& of, uint64_t size) {
    return SandboxBuildContext{
        .id = id(n), .tenant_id = of, .project_id = project, .size_bytes = size};
  };
  // Exactly the largest size allowed, so the put below tests the bound from inside.
  const std::string mib(MAX_BUILD_CONTEXT_BYTES, 't');
  EXPECT_TRUE(templates().put_sandbox_build_context(context(1, tenant, mib.size()), mib, 2));
  // One byte too many, a stated 11 for 10 bytes, and a bound of 0. The first two pass a bound of
  // 9, so the count cannot be what refuses them; the last has a valid empty archive, so the count
  // must be.
  EXPECT_UNCHANGED(store, {
    EXPECT_EQ(store_text(templates().put_sandbox_build_context(context(2, tenant, mib.size() + 1),
                                                               mib + "t", 9)),
              "conflict: a build context is at most 1048576 bytes");
    EXPECT_EQ(
        store_text(templates().put_sandbox_build_context(context(2, tenant, 11), "0123456789", 9)),
        "conflict: the build context size does not match its bytes");
    EXPECT_EQ(
        store_text(templates().put_sandbox_build_context(context(2, tenant, 0), "", 0)),
        "sandbox_build_contexts limit exceeded (Service): 1 in use plus 1 requested exceeds 0");
  });
  // An empty archive is valid, and it takes the tenant to its bound of 2.
  EXPECT_TRUE(templates().put_sandbox_build_context(context(2, tenant, 0), "", 2));
  // At the bound even a replacement of the tenant's own context is refused; another tenant's is
  // not.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(templates().put_sandbox_build_context(context(2, tenant, 3), "abc", 2)),
                "sandbox_build_contexts limit exceeded (Service): 2 in use "
                "plus 1 requested exceeds 2"));
  EXPECT_TRUE(templates().put_sandbox_build_context(context(3, id(800), 3), "abc", 2));
  // Tenant 800 holds one of its two, so a put under the same id goes through and replaces the
  // bytes.
  EXPECT_TRUE(templates().put_sandbox_build_context(context(3, id(800), 2), "xy", 2));
  EXPECT_EQ(templates().get_sandbox_build_context(id(3)).value().bytes, "xy");
  // Ids 1, 2 and 3: the replacement added no entry.
  EXPECT_EQ(templates().list_sandbox_build_contexts().value().size(), 3U);

  ASSERT_TRUE(templates().delete_sandbox_build_context(id(2)));
  // Deleting an absent context succeeds.
  ASSERT_TRUE(templates().delete_sandbox_build_context(id(2)));
  EXPECT_EQ(store_text(templates().get_sandbox_build_context(id(2))), "not found");
  // Fits because the delete freed one of the tenant's two places.
  EXPECT_TRUE(templates().put_sandbox_build_context(context(4, tenant, 1), "z", 2));

  // A key never written is a success without a value, so value() can be called on the result.
  EXPECT_EQ(templates().get_sandbox_builtin_spec(id(5)).value(), std::nullopt);
  ASSERT_TRUE(templates().put_sandbox_builtin_spec(id(5), record::Object{{"a", 1}}));
  // Written under the same key: the result holds just b, which shows that documents are replaced,
  // not merged.
  ASSERT_TRUE(templates().put_sandbox_builtin_spec(id(5), record::Object{{"b", 2}}));
  EXPECT_EQ(templates().get_sandbox_builtin_spec(id(5)).value(),
            record::Value(record::Object{{"b", 2}}));
}

}  // namespace
}  // namespace corvel::store::mem
