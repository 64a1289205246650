// The disk-layout records: the examples pass the schemas that the tables give and are what the
// computation gives, and the admin client's records of the same names read and write the same
// JSON.
#include <gtest/gtest.h>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-disk-layout/layout.hpp"

namespace corveld_disk_layout {
namespace {

using corvel::record::from_json;
using corvel::record::Value;

// A file that cannot be read or parsed ends the test at `value()`, so callers get a value without
// checking.
Value example(std::string_view name) {
  const auto text = corvel::read_file(fmt::format("{}/{}.json", EXAMPLES, name)).value();
  return from_json(text).value();
}

template <class T>
T example_as(std::string_view name) {
  return corvel::record::from_value<T>(example(name)).value();
}

template <class T>
Value schema() {
  // All the tests take their schemas with these same settings, so what one test checks holds for
  // the schemas that the others use.
  return corvel::record::schema_of<T>(corvel::record::SchemaSettings::data_model());
}

TEST(DiskLayoutExamples, PassTheSchemas) {
  // The pairs are gathered first and go to the script in one run, which spares a Python process
  // for each disk.
  corvel::record::Array documents;
  const auto add = [&](std::string_view name, Value schema, Value sample) {
    documents.push_back(corvel::record::Object{
        {"name", std::string(name)}, {"schema", std::move(schema)}, {"sample", std::move(sample)}});
  };
  for (const auto& disk : example("inventory").elements())
    add("DiskInfo", schema<DiskInfo>(), disk);
  add("DiskLayoutChoice", schema<DiskLayoutChoice>(), example("choice"));
  add("ProposedLayout", schema<ProposedLayout>(), example("proposal"));
  add("ProposedLayout", schema<ProposedLayout>(), example("validated"));
  add("LayoutKind", schema<LayoutKind>(), "raidz3");

  // And the schemas refuse what must not read.
  const auto refuses = [&](std::string_view name, Value schema, Value sample) {
    // Each refusal has a run to itself: in a shared run, one complaint would hide a sample that
    // was wrongly accepted.
    const auto run = corvel::run_process(
        {.argv = {"/usr/bin/python3", CHECK_SCHEMAS},
         .input = Value(corvel::record::Array{corvel::record::Object{
                            {"name", std::string(name)}, {"schema", schema}, {"sample", sample}}})
                      .to_string(),
         .timeout = std::chrono::seconds(60)});
    // The script reports a mismatch on standard output, so empty output means that the sample was
    // accepted. A script that broke and wrote only to standard error would fail here too.
    EXPECT_NE(run.value().out, "") << name << " took " << sample.to_string();
  };
  refuses("LayoutKind", schema<LayoutKind>(), "raidz4");
  refuses("DiskLayoutChoice", schema<DiskLayoutChoice>(), corvel::record::Object{{"cache", true}});
  // Both required members are present, so the negative size is what the schema has to refuse.
  refuses("DiskInfo", schema<DiskInfo>(), corvel::record::Object{{"name", "d"}, {"size_gb", -1}});

  auto run = corvel::run_process({.argv = {"/usr/bin/python3", CHECK_SCHEMAS},
                                  .input = Value(documents).to_string(),
                                  .timeout = std::chrono::seconds(60)});
  // The exit status is checked before the output, because a script that never ran properly would
  // also leave the output empty.
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "");
}

TEST(DiskLayoutSchemas, RequireWhatTheWireRequires) {
  const auto choice = schema<DiskLayoutChoice>();
  // Only `layout` is required; the members checked below may be left out because the schema gives
  // each a default.
  EXPECT_EQ(choice["required"], corvel::record::Array{"layout"});
  const auto& members = choice["properties"];
  EXPECT_EQ(members["cache"]["default"], Value::boolean(true));
  EXPECT_EQ(members["exclude"]["default"], corvel::record::Array{});
  for (std::string_view key : {"width", "spares", "compression"}) {
    // The default must be present and null, which differs from having no default, so its presence
    // is asserted before its value is looked at.
    ASSERT_TRUE(members[key].find("default")) << key;
    EXPECT_TRUE(members[key]["default"].is_null()) << key;
  }
  // The names stand in alphabetical order, whereas the kinds in the `enum` below run from `single`
  // to `raidz3`.
  EXPECT_EQ(schema<ProposedLayout>()["required"],
            (corvel::record::Array{"cache_disks", "capacity_bytes", "layout", "slog_disks",
                                   "spare_disks", "spares", "storage_disks", "width"}));
  EXPECT_EQ(schema<DiskInfo>()["required"], (corvel::record::Array{"name", "size_gb"}));
  EXPECT_EQ(schema<LayoutKind>()["enum"],
            (corvel::record::Array{"single", "mirror", "raidz1", "raidz2", "raidz3"}));
}

// Both results come from the same inventory, so a change to the computation or to `inventory.json`
// needs new `proposal` and `validated` examples.
TEST(DiskLayoutExamples, AreWhatTheComputationGives) {
  const auto disks = example_as<std::vector<DiskInfo>>("inventory");
  EXPECT_EQ(Value(propose(disks).value()), example("proposal"));
  EXPECT_EQ(Value(validate(disks, example_as<DiskLayoutChoice>("choice")).value()),
            example("validated"));

  // A choice names its defaults; a missing member reads as its default.
  const auto choice = corvel::record::from_json<DiskLayoutChoice>(R"({"layout":"raidz2"})").value();
  // The whole text is compared, so the order of members counts, and so does writing unset ones as
  // null instead of leaving them out.
  EXPECT_EQ(corvel::record::to_json(choice),
            R"({"layout":"raidz2","width":null,"spares":null,"exclude":[],"cache":true,)"
            R"("compression":null})");
  EXPECT_FALSE(corvel::record::from_json<DiskLayoutChoice>(R"({"layout":"raidz4"})"));
}

template <class Store, class Client>
void same_json(const Value& sample) {
  const auto store = corvel::record::from_value<Store>(sample).value();
  const auto client = corvel::record::from_value<Client>(sample).value();
  // Agreement between the two records is not enough, since both could lose the same member; the
  // next comparison, with the sample itself, catches that.
  EXPECT_EQ(Value(store), Value(client)) << sample.to_string();
  EXPECT_EQ(Value(store), sample);
}

TEST(DiskLayoutRecords, WriteTheSameJsonAsTheAdminClients) {
  for (const auto& disk : example("inventory").elements()) {
    same_json<DiskInfo, corvel::admin::DiskInfo>(disk);
  }
  same_json<ProposedLayout, corvel::admin::ProposedLayout>(example("proposal"));
  // These are the five names of the schema's `enum`; a new kind has to be added here by hand to be
  // compared.
  for (std::string_view kind : {"single", "mirror", "raidz1", "raidz2", "raidz3"}) {
    same_json<LayoutKind, corvel::admin::LayoutKind>(kind);
  }
}

}  // namespace
}  // namespace corveld_disk_layout
