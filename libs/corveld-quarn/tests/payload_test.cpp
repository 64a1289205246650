#include "corveld-quarn/payload.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corvel::quarn {
namespace {

std::string outcome(std::string_view text) {
  auto read = QuarnCreatePayload::from_json_slice(text);
  if (!read) return read.error().message();
  return record::to_json(*read);
}

TEST(Payload, ReadsForFormOnly) {
  const auto smallest = QuarnCreatePayload::from_json_slice("{\"brand\":\"bhyve\"}\n").value();
  EXPECT_EQ(smallest.brand, "bhyve");
  EXPECT_FALSE(smallest.uuid || smallest.add_nics || smallest.tags || smallest.limit_priv);

  const auto p = QuarnCreatePayload::from_json_slice(R"({
    "brand": "anything", "zonename": null, "Brand": 1, "extra": {"deep": [1, {"x": null}]},
    "uuid": "{12345678-9ABC-DEF0-1234-56789ABCDEF0}", "owner_uuid": "123456789abcdef0123456789abcdef0",
    "billing_id": "urn:uuid:12345678-9abc-def0-1234-56789abcdef0",
    "nics": [{}, {"physical": "net7", "vlan_id": 65535}], "resolvers": [], "tags": {"b": 1, "a": 1, "a": 2},
    "limit_priv": ["default", 5], "disks": [{"model": "virtio", "size": 18446744073709551615}]})")
                     .value();
  EXPECT_EQ(p.brand, "anything");
  EXPECT_FALSE(p.zonename);
  EXPECT_EQ(p.uuid->to_string(), "12345678-9abc-def0-1234-56789abcdef0");
  EXPECT_EQ(p.billing_id, p.uuid);
  ASSERT_EQ(p.add_nics->size(), 2);
  EXPECT_FALSE((*p.add_nics)[0].interface);
  EXPECT_EQ((*p.add_nics)[1].interface, "net7");
  EXPECT_TRUE(p.resolvers && p.resolvers->empty());
  EXPECT_EQ(record::to_json(*p.tags), R"({"a":2,"b":1})");
  EXPECT_TRUE(p.limit_priv->is_array());
  EXPECT_EQ((*p.add_disks)[0].size, UINT64_MAX);
}

TEST(Payload, RefusesWithTheReadersMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "missing field `brand` at line 1 column 2"},
      {R"({"Brand":"bhyve"})", "missing field `brand` at line 1 column 17"},
      {R"({"brand":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"brand":"b","zonename":null,"zonename":"z"})",
       "duplicate field `zonename` at line 1 column 39"},
      {R"({"brand":"b","nics":[],"add_nics":[]})",
       "duplicate field `add_nics` at line 1 column 33"},
      {R"({"brand":"b","add_disks":[],"disks":[]})",
       "duplicate field `add_disks` at line 1 column 35"},
      {R"({"brand":"b","nics":[{"physical":"a","interface":"b"}]})",
       "duplicate field `interface` at line 1 column 48"},
      {R"({"brand":"b","ram":"256"})",
       R"(invalid type: string "256", expected u64 at line 1 column 24)"},
      {R"({"brand":"b","ram":256.0})",
       "invalid type: floating point `256.0`, expected u64 at line 1 column 24"},
      {R"({"brand":"b","ram":2.56e2})",
       "invalid type: floating point `256.0`, expected u64 at line 1 column 25"},
      {R"({"brand":"b","ram":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {R"({"brand":"b","vcpus":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
      {R"({"brand":"b","nics":[{"vlan_id":65536}]})",
       "invalid value: integer `65536`, expected u16 at line 1 column 37"},
      {R"({"brand":"b","autoboot":"true"})",
       R"(invalid type: string "true", expected a boolean at line 1 column 30)"},
      {R"({"brand":"b","autoboot":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"brand":"b","uuid":""})", "UUID parsing failed: "},
      {R"({"brand":"b","uuid":5})",
       "invalid type: integer `5`, expected a formatted UUID string at line 1 column 21"},
      {R"({"brand":"b","nics":[null]})",
       "invalid type: null, expected struct NicPayload at line 1 column 25"},
      {R"({"brand":"b","nics":[1]})",
       "invalid type: integer `1`, expected struct NicPayload at line 1 column 22"},
      {R"({"brand":"b","resolvers":[null]})",
       "invalid type: null, expected a string at line 1 column 30"},
      {R"({"brand":"b","tags":[]})", "invalid type: sequence, expected a map at line 1 column 20"},
      {R"(["u"])", "UUID parsing failed: "},
      {R"([null,null])",
       "invalid length 2, expected struct QuarnCreatePayload with 46 elements at line 1 column 11"},
      {"[]",
       "invalid length 2, expected struct QuarnCreatePayload with 46 elements at line 1 column 2"},
      {R"({"brand":"b"} x)", "trailing characters at line 1 column 15"},
      {R"({"brand":"b")", "EOF while parsing an object at line 1 column 12"},
      {R"("bhyve")",
       R"(invalid type: string "bhyve", expected struct QuarnCreatePayload at line 1 column 7)"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(outcome(text).starts_with(expected)) << text << "\n  gave " << outcome(text);
  }
}

TEST(Payload, NestsAtMost127Levels) {
  const auto tags = [](size_t arrays) {
    return R"({"brand":"b","tags":{"a":)" + repeat("[", arrays) + repeat("]", arrays) + "}}";
  };
  EXPECT_TRUE(QuarnCreatePayload::from_json_slice(tags(125)));
  EXPECT_EQ(outcome(tags(126)), "recursion limit exceeded at line 1 column 151");
}

TEST(Payload, ReadsTheArrayFormByPosition) {
  const auto p = QuarnCreatePayload::from_json_slice(R"([null,"z","bhyve",null,"web"])").value();
  EXPECT_EQ(p.zonename, "z");
  EXPECT_EQ(p.alias, "web");
  const auto disk =
      QuarnCreatePayload::from_json_slice(R"({"brand":"bhyve","disks":[[null,"/p","virtio"]]})")
          .value();
  EXPECT_EQ((*disk.add_disks)[0].model, "virtio");
  const std::string all = R"([null,null,"b")" + repeat(",null", 43) + "]";
  EXPECT_TRUE(QuarnCreatePayload::from_json_slice(all));
  EXPECT_EQ(outcome(R"([null,null,"b")" + repeat(",null", 44) + "]"),
            "trailing characters at line 1 column 231");
}

}  // namespace
}  // namespace corvel::quarn
