// Every listed store record type: its schema is a valid draft-07 document in the data model's form,
// its written sample passes the schema, and the sample reads back as itself.
#include "corveld-store/base/record_types.hpp"

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/record_types.hpp"
#include "corveld-store/control/record_types.hpp"
#include "corveld-store/infra/record_types.hpp"
#include "corveld-store/ledger/record_types.hpp"
#include "corveld-store/net/record_types.hpp"
#include "corveld-store/sandbox/record_types.hpp"
#include "corveld-store/services/record_types.hpp"
#include "corveld-store/storage/record_types.hpp"
#include "corveld-store/tenancy/record_types.hpp"

namespace corvel::store {
namespace {

// A store library that lists record types adds its list here.
const std::span<const RecordType> LISTS[] = {
    base_record_types(),    infra_record_types(),   storage_record_types(), compute_record_types(),
    net_record_types(),     tenancy_record_types(), ledger_record_types(),  services_record_types(),
    sandbox_record_types(), control_record_types(),
};

TEST(StoreRecordTypes, SchemasAreValidAndSamplesPassThem) {
  record::Array documents;
  for (auto list : LISTS) {
    for (const auto& type : list) {
      const auto sample = type.sample();
      auto reread = type.reread(sample);
      EXPECT_EQ(reread ? *reread : reread.error().message(), sample) << type.name;

      documents.push_back(record::Object{{"name", std::string(type.name)},
                                         {"schema", type.schema()},
                                         {"sample", *record::from_json(sample)}});
    }
  }

  auto run = run_process({.argv = {"/usr/bin/python3", CHECK_SCHEMAS},
                          .input = record::Value(documents).to_string(),
                          .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "") << "of " << documents.size() << " types";
}

}  // namespace
}  // namespace corvel::store
