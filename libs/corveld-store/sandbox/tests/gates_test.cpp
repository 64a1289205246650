// The sandbox feature gates: their decision, their check, and their keys inside a settings object.
#include "corveld-store/sandbox/gates.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// A settings object in small: a key of its own beside the flattened gates.
struct GatedSettings {
  std::string default_package = "sandbox-2g";
  SandboxGates gates;
  CORVEL_DESCRIBED;
};
// Flattening puts the gate keys on the same level as "sandbox.default_package", so the JSON has no
// nested object for the gates. A missing package key leaves the field at its default.
CORVEL_RECORD(GatedSettings, FIELD(default_package).named("sandbox.default_package").defaulted(),
              FIELD(gates).flatten());

namespace {

// The fixed bytes give a well-formed version 4 UUID, and `n` is its last byte: tenant(0xab) reads
// 00000000-0000-4000-8000-0000000000ab, the text used in the JSON below.
Uuid tenant(uint8_t n) {
  Uuid id{{0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}};
  id.bytes[15] = n;
  return id;
}

TEST(SandboxGates, DecideByModeAndList) {
  SandboxGates gates;
  const auto a = tenant(1), b = tenant(2);
  // With empty lists, a gate opens only if its default mode is on, with or without a tenant.
  // Looping over the members covers a new gate as well.
  for (auto gate : record::members_of<SandboxGate>()) {
    const bool on = default_mode(gate) == SandboxGateMode::On;
    EXPECT_EQ(gates.allows(gate, std::nullopt), on) << wire_name(gate);
    EXPECT_EQ(gates.allows(gate, a), on) << wire_name(gate);
  }
  // The memory gate starts in allowlist mode, so filling the list is enough to let `a` in. The
  // list need not be sorted.
  gates.memory_tenants = {b, a};
  EXPECT_TRUE(gates.allows(SandboxGate::Memory, a));
  EXPECT_FALSE(gates.allows(SandboxGate::Memory, tenant(3)));
  // A request without a tenant can match no list.
  EXPECT_FALSE(gates.allows(SandboxGate::Memory, std::nullopt));
  // Off beats the list: `a` is still on it and is refused.
  gates.memory = SandboxGateMode::Off;
  EXPECT_FALSE(gates.allows(SandboxGate::Memory, a));
  // `mode` gives a reference to the gate's own field, so assigning to it changes the gate. On lets
  // everyone in, even without a tenant.
  gates.mode(SandboxGate::Memory) = SandboxGateMode::On;
  EXPECT_TRUE(gates.allows(SandboxGate::Memory, std::nullopt));
}

TEST(SandboxGates, CheckFindsTheFirstBadList) {
  SandboxGates gates;
  EXPECT_EQ(gates.check(), std::nullopt);

  std::vector<Uuid> full;
  for (size_t i = 0; i < MAX_SANDBOX_GATE_TENANTS; ++i) full.push_back(Uuid::random());
  gates.preview_tenants = full;
  // A list at the limit passes, and the same tenants may stand on the lists of two gates; repeats
  // matter within one list.
  gates.fork_tenants = full;
  EXPECT_EQ(gates.check(), std::nullopt);

  gates.preview_tenants.push_back(full.front());  // too long wins over the repeat
  auto problem = gates.check();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->first, "sandbox.feature.preview.tenants");
  EXPECT_EQ(problem->second, "lists more than 1024 tenants");

  const auto a = tenant(0xab), b = tenant(2);
  // Clearing this list leaves desktop and fork as the two bad ones, and desktop must be the one
  // reported. Reading {a, b, a, b} from the left, the third entry is the first repeat, so the
  // message names `a` and not `b`.
  gates.preview_tenants = {};
  gates.desktop_tenants = {a, b, a, b};
  gates.fork_tenants = {b, b};
  problem = gates.check();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->first, "sandbox.feature.desktop.tenants");
  EXPECT_EQ(problem->second, fmt::format("{} is listed twice", a));
}

TEST(SandboxGates, NamesAreExact) {
  EXPECT_EQ(sandbox_gate_from_name("preview_public"), SandboxGate::PreviewPublic);
  // Names are matched as they are: no change of case, no trimming, and no full settings key in
  // place of the short name.
  for (auto name : {"Memory", " memory", "sandbox.feature.memory", ""})
    EXPECT_EQ(sandbox_gate_from_name(name), std::nullopt) << name;
  EXPECT_EQ(mode_key(SandboxGate::TemplatesFromImage), "sandbox.feature.templates_from_image");
  EXPECT_EQ(tenants_key(SandboxGate::Ports), "sandbox.feature.ports.tenants");
}

TEST(SandboxGates, ReadFromSettings) {
  // An unknown key is skipped whatever its value, and each missing key takes its default.
  auto fresh = record::from_json<GatedSettings>(R"({"sandbox.feature.nothing":5})");
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_EQ(fresh->gates, SandboxGates::defaults());
  EXPECT_EQ(fresh->default_package, default_sandbox_default_package());

  const std::string written = record::to_json(*fresh);
  size_t keys = 0;
  for (auto gate : record::members_of<SandboxGate>()) {
    const auto at = written.find(fmt::format("\"{}\":\"{}\"", mode_key(gate), default_mode(gate)));
    EXPECT_NE(at, std::string::npos) << mode_key(gate);
    // The first comma after a mode ends that entry, so the list of the same gate must start right
    // behind it. This pins the order of the keys and relies on output without spaces.
    EXPECT_EQ(written.find(fmt::format("\"{}\":[]", tenants_key(gate))), written.find(",", at) + 1);
    keys += 2;
  }
  // Two keys for each gate, so this stands for eleven gates. Adding a gate means raising the
  // number.
  EXPECT_EQ(keys, 22u);

  // A mode may be a string or an object with one key whose value is null or {}. "Desktop" with a
  // capital is an unknown key, so that gate keeps its default. The fork list holds one UUID twice,
  // in capitals and in small letters. Reading takes both as the same id and keeps the repeat,
  // because `check` is what finds repeats.
  auto read = record::from_json<GatedSettings>(
      R"({"sandbox.feature.memory":"on","sandbox.feature.Desktop":"off",)"
      R"("sandbox.feature.fork.tenants":["00000000-0000-4000-8000-0000000000AB",)"
      R"("00000000-0000-4000-8000-000000000002","00000000-0000-4000-8000-0000000000ab"],)"
      R"("sandbox.feature.preview":{"off":null},"sandbox.feature.ports":{"allowlist":{}}})");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->gates.memory, SandboxGateMode::On);
  EXPECT_EQ(read->gates.desktop, SandboxGateMode::Allowlist);
  EXPECT_EQ(read->gates.preview, SandboxGateMode::Off);
  EXPECT_EQ(read->gates.ports, SandboxGateMode::Allowlist);
  EXPECT_EQ(read->gates.fork_tenants, (std::vector{tenant(0xab), tenant(2), tenant(0xab)}));
  auto again = record::from_json<GatedSettings>(record::to_json(*read));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->gates, read->gates);
  // The same three ids in another order: equality compares the lists position by position.
  again->gates.fork_tenants = {tenant(2), tenant(0xab), tenant(0xab)};
  EXPECT_NE(again->gates, read->gates);

  // A null list is refused, although leaving the key out is fine. The texts are fragments, since
  // the full message may say more around them.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"sandbox.feature.memory":"ON"})",
       "unknown variant `ON`, expected one of `off`, `allowlist`, `on`"},
      {R"({"sandbox.feature.memory":2})", "expected string or map"},
      {R"({"sandbox.feature.memory":{"on":null,"off":null}})", "expected map with a single key"},
      {R"({"sandbox.feature.memory":{"on":1}})", "expected unit"},
      {R"({"sandbox.feature.fork.tenants":null})", "expected a sequence"},
      {R"({"sandbox.feature.fork.tenants":["x"]})", "UUID parsing failed"},
  };
  for (const auto& [json, fault] : refused) {
    auto bad = record::from_json<GatedSettings>(json);
    ASSERT_FALSE(bad) << json;
    EXPECT_NE(bad.error().message().find(fault), std::string::npos) << bad.error().message();
  }
}

TEST(SandboxGates, Schema) {
  // The schema is searched as text, so the fragments also depend on the order of the keys within
  // each object.
  const auto schema = record::to_json(record::schema_of<SandboxGates>());
  for (auto part : {
           R"("sandbox.feature.memory":{"allOf":[{"$ref":"#/definitions/SandboxGateMode"}],)"
           R"("default":"allowlist"})",
           R"("sandbox.feature.fork.tenants":{"default":[],"items":{"format":"uuid",)"
           R"("type":"string"},"type":"array"})",
           R"({"description":"Every tenant gets it.","enum":["on"],"type":"string"})",
       })
    EXPECT_NE(schema.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace corvel::store
