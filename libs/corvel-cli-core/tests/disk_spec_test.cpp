#include "corvel-cli-core/disk_spec.hpp"

#include <gmock/gmock.h>

namespace corvel::cli {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

std::string outcome(const Result<DiskSpec>& spec) {
  return spec ? record::to_json(*spec) : spec.error().joined();
}

TEST(DiskSpec, ReadsDisk) {
  for (auto [text, expected] : Cases{
           {"boot , type=replicated", R"({"role":"boot","type":"replicated"})"},
           {"2K", R"({"role":"boot","type":"local","size_bytes":2048})"},
           {"size=1,size= 2", R"({"role":"data","type":"local","size_bytes":2})"},
           {"replicas=+3,boot", R"({"role":"boot","type":"replicated","replicas":3})"},
           {"boot,tier=standard", R"({"role":"boot","type":"replicated","tier":"standard"})"},
           {"boot,class=replicated_standard",
            R"({"role":"boot","type":"replicated","storage_class":"replicated_standard"})"},
           {"Boot", R"("Boot" is not a size; write bytes, or a number with K, M, G, or T)"},
           {"boot,20G", R"("20G" is not boot, size=SIZE, type=T, class=C, replicas=N or tier=T)"},
           {"size=1G,", R"("" is not boot, size=SIZE, type=T, class=C, replicas=N or tier=T)"},
           {"type= local", R"(type " local" is not local or replicated)"},
           {"tier=fast", R"(tier "fast" is not performance or standard)"},
           {"class=x", R"(class "x" is not local, replicated_standard or replicated_performance)"},
           {"replicas=256", R"(replicas "256" is not a number)"},
           {"type=replicated", "a data disk needs size=SIZE; write boot for the boot disk"},
           {"boot,type=local,class=replicated_standard",
            "class=replicated_standard is not type=local"},
           {"boot,class=local,tier=standard", "replicas and tier are for type=replicated"},
       }) {
    EXPECT_EQ(outcome(parse_disk(text)), expected) << text;
  }
}

TEST(DiskSpec, ReadsDataDisk) {
  for (
      auto [text, expected] : Cases{
          {" 7 ,,replicas=2,tier=performance",
           R"({"role":"data","type":"replicated","size_bytes":7,"replicas":2,"tier":"performance"})"},
          {"1G, replicas=2", R"(" replicas=2" is not replicas=N or tier=T)"},
          {"1G,type=local", R"("type=local" is not replicas=N or tier=T)"},
      }) {
    EXPECT_EQ(outcome(parse_data_disk(text)), expected) << text;
  }
}

TEST(DiskSpec, MergesInOrderWithOneBootDisk) {
  DiskSpec boot = *parse_disk("boot"), local = *parse_disk("size=1"), data = *parse_data_disk("2");
  EXPECT_EQ(merge(std::array{local, boot}, std::array{data}).ok(),
            (std::vector{local, boot, data}));
  EXPECT_EQ(merge(std::array{boot, boot}, {}).error().message(), "give one boot --disk");
}

TEST(DiskSpec, ConvertsThroughItsWireForm) {
  DiskSpec spec = *parse_data_disk("1K,tier=standard");
  EXPECT_EQ(spec.to_client<record::Value>()->to_string(),
            R"({"role":"data","size_bytes":1024,"tier":"standard","type":"replicated"})");
  EXPECT_THAT(spec.to_client<std::string>().error().message(), testing::StartsWith("disk entry: "));
}

}  // namespace
}  // namespace corvel::cli
