// Free-form limits and rate cards: every refusal text in the order the rules run, and a check
// that admits a shape without allocating.
#include "corveld-store/tenancy/provisioning.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/tenancy/tests/allocations.hpp"

namespace corvel::store {
namespace {

// Pins how free-form machine shapes, rate cards and the silo policy that holds both are accepted,
// refused and written as JSON. Tests compare whole message texts, so wording and the order in
// which rules run are both part of the contract. The shape and rate rules go through outcome(),
// which turns a result into one string, while the policy test reads JSON and writes it back to
// show the defaults. The default ladder is the common starting point: it is checked against
// shapes, altered to break validate(), and embedded in the expected policy JSON.
constexpr uint64_t GIB = uint64_t{1} << 30;

// Success becomes "ok" so that accepted and refused rows share one expected column.
std::string outcome(const Result<>& result) {
  return result ? "ok" : result.error().message();
}

// Steps run as cpu, then memory, then disk. The second row proves the order: cpu 3, no memory and
// a 1-byte disk request are all unacceptable, yet only the cpu text comes back.
TEST(FreeFormLimits, CheckRefusesTheFirstFailingStep) {
  const auto ladder = default_free_form_limits();
  // Part GiBs of memory round up before the disk ceiling is worked out: 1.5 GiB counts as 2, and 2
  // x 75 = 150, so 150 GiB passes and 151 does not. The resolved size in the text rounds up too,
  // so one byte over 300 GiB prints as 301.
  const struct {
    uint32_t cpu;
    uint64_t memory;
    // The 50 GiB floor applies to an explicit request. Asking for 10 GiB is refused although the
    // resolved size is 100, and the text still quotes the 100; a resolved 10 GiB with no request
    // is admitted.
    std::optional<uint64_t> requested;
    // The ceiling is held against this size, not the requested one.
    uint64_t resolved;
    std::string outcome;
  } cases[] = {
      {3, 4 * GIB, {}, 100 * GIB, "cpu must be one of 1, 2, 4, 8, 16; got 3"},
      {3, 0, 1, 0, "cpu must be one of 1, 2, 4, 8, 16; got 3"},
      {2, 1 * GIB, {}, 100 * GIB, "memory for 2 vCPU must be between 2 and 24 GiB"},
      {2, 2 * GIB, {}, 100 * GIB, "ok"},
      {2, 24 * GIB, {}, 100 * GIB, "ok"},
      {2, 24 * GIB + 1, {}, 100 * GIB, "memory for 2 vCPU must be between 2 and 24 GiB"},
      {1,
       4 * GIB,
       {},
       400 * GIB,
       "boot disk must be between 50 and 300 GiB for 4 GiB of memory; this request resolves to "
       "400 GiB"},
      {1, 4 * GIB, {}, 300 * GIB, "ok"},
      {1,
       4 * GIB,
       {},
       300 * GIB + 1,
       "boot disk must be between 50 and 300 GiB for 4 GiB of memory; this request resolves to "
       "301 GiB"},
      {1, 3 * GIB / 2, {}, 150 * GIB, "ok"},
      {1,
       3 * GIB / 2,
       {},
       151 * GIB,
       "boot disk must be between 50 and 150 GiB for 2 GiB of memory; this request resolves to "
       "151 GiB"},
      {16, 128 * GIB, {}, 9600 * GIB, "ok"},
      {16,
       128 * GIB,
       {},
       9601 * GIB,
       "boot disk must be between 50 and 9600 GiB for 128 GiB of memory; this request resolves "
       "to 9601 GiB"},
      {1, 4 * GIB, 10 * GIB, 100 * GIB,
       "boot disk must be between 50 and 300 GiB for 4 GiB of memory; this request resolves to "
       "100 GiB"},
      {1, 4 * GIB, {}, 10 * GIB, "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(ladder.check(c.cpu, c.memory, c.requested, c.resolved)), c.outcome)
        << c.cpu << " vCPU, " << c.memory << " bytes";

  // The product here is 1024 x 1024 = 1,048,576 GiB, far above the fixed 16384 GiB cap, so the cap
  // must be the upper bound in the text.
  FreeFormLimits wide{
      .cpu_tiers = {{64, 512, 1024}}, .disk_gib_min = 1, .disk_gib_per_memory_gib = 1024};
  EXPECT_EQ(outcome(wide.check(64, 1024 * GIB, {}, 16385 * GIB)),
            "boot disk must be between 1 and 16384 GiB for 1024 GiB of memory; this request "
            "resolves to 16385 GiB");
  // The cpu list in the message is built from the ladder at hand, not from the default tiers.
  EXPECT_EQ(outcome(FreeFormLimits{.cpu_tiers = {{2, 1, 8}, {4, 1, 8}}}.check(3, GIB, {}, 0)),
            "cpu must be one of 2, 4; got 3");
  // A ladder without tiers refuses any cpu asked of it here, and the list in the text is simply
  // empty.
  EXPECT_EQ(outcome(FreeFormLimits{}.check(1, GIB, {}, 0)), "cpu must be one of ; got 1");
}

TEST(FreeFormLimits, AnAdmittedShapeAllocatesNothing) {
  const auto ladder = default_free_form_limits();
  // Read after the ladder is built, so that only the work of check() is counted.
  const auto before = allocations();
  // This shape has to get through each step to be admitted: 64 GiB lies in the 8 vCPU range of 8
  // to 96, the request is above 50 GiB, and 4000 GiB is under 64 x 75 = 4800.
  auto admitted = ladder.check(8, 64 * GIB, 100 * GIB, 4000 * GIB);
  EXPECT_EQ(allocations(), before);
  EXPECT_TRUE(admitted);
}

TEST(FreeFormLimits, ValidateRefusesTheFirstRuleBroken) {
  // Each case alters a fresh default ladder, which is valid by itself, so a refusal comes from the
  // change alone.
  auto with = [](auto change) {
    auto limits = default_free_form_limits();
    change(limits);
    return outcome(limits.validate());
  };
  std::vector<CpuTier> many;
  // Builds 33 tiers in descending order. That breaks both the count and the ordering rule, and the
  // table expects the count to be reported.
  for (uint32_t cpu = 33; cpu != 0; --cpu) many.push_back({cpu, 1, 8});
  const std::pair<std::string, std::string> cases[] = {
      {with([](auto&) {}), "ok"},
      {with([](auto& l) { l.cpu_tiers.clear(); }), "free_form_limits.cpu_tiers must not be empty"},
      {with([&](auto& l) { l.cpu_tiers = many; }), "free_form_limits: at most 32 tiers"},
      {with([](auto& l) { l.cpu_tiers = {{2, 2, 8}, {2, 2, 8}}; }),
       "free_form_limits.cpu_tiers must be strictly ascending by cpu"},
      {with([](auto& l) { l.cpu_tiers = {{4, 4, 8}, {2, 2, 8}}; }),
       "free_form_limits.cpu_tiers must be strictly ascending by cpu"},
      {with([](auto& l) { l.cpu_tiers = {{0, 1, 8}}; }),
       "free_form_limits: a tier's cpu must be between 1 and 1024"},
      {with([](auto& l) { l.cpu_tiers = {{1025, 1, 8}}; }),
       "free_form_limits: a tier's cpu must be between 1 and 1024"},
      {with([](auto& l) { l.cpu_tiers = {{8, 0, 16}}; }),
       "free_form_limits: tier 8 needs 0 < memory_gib_min <= memory_gib_max"},
      {with([](auto& l) { l.cpu_tiers = {{8, 32, 16}}; }),
       "free_form_limits: tier 8 needs 0 < memory_gib_min <= memory_gib_max"},
      {with([](auto& l) { l.cpu_tiers = {{8, 8, 65537}}; }),
       "free_form_limits: tier 8 memory_gib_max must be at most 65536"},
      {with([](auto& l) {
         // The upper limit on the ratio is tested before the tiers are looked at, so it wins over
         // the broken tier.
         l.disk_gib_per_memory_gib = 2000;
         l.cpu_tiers = {{0, 0, 0}};
       }),
       "free_form_limits.disk_gib_per_memory_gib must be at most 1024"},
      {with([](auto& l) {
         // The zero ratio is tested after the tiers, so here the broken tier is reported instead.
         l.disk_gib_per_memory_gib = 0;
         l.cpu_tiers = {{0, 0, 0}};
       }),
       "free_form_limits: a tier's cpu must be between 1 and 1024"},
      {with([](auto& l) { l.disk_gib_per_memory_gib = 0; }),
       "free_form_limits: disk_gib_min and disk_gib_per_memory_gib must be greater than zero"},
      {with([](auto& l) { l.disk_gib_min = 0; }),
       "free_form_limits: disk_gib_min and disk_gib_per_memory_gib must be greater than zero"},
      {with([](auto& l) { l.disk_gib_min = 16385; }),
       "free_form_limits.disk_gib_min is above the 16 TiB boot-disk ceiling"},
      {with([](auto& l) {
         // The tightest fit that passes: the smallest memory allows 16 x 1024 = 16384 GiB, exactly
         // the minimum disk. In the next row 1 x 40 = 40 GiB falls short of the default minimum of
         // 50.
         l.disk_gib_min = 16384;
         l.disk_gib_per_memory_gib = 1024;
         l.cpu_tiers = {{1, 16, 32}};
       }),
       "ok"},
      {with([](auto& l) { l.disk_gib_per_memory_gib = 40; }),
       "free_form_limits: tier 1 cannot fit disk_gib_min at its smallest memory"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(FreeFormLimits, DefaultLadderJson) {
  // Key order and tier order are fixed here along with the values.
  EXPECT_EQ(record::to_json(default_free_form_limits()),
            R"({"cpu_tiers":[{"cpu":1,"memory_gib_min":1,"memory_gib_max":8},)"
            R"({"cpu":2,"memory_gib_min":2,"memory_gib_max":24},)"
            R"({"cpu":4,"memory_gib_min":4,"memory_gib_max":64},)"
            R"({"cpu":8,"memory_gib_min":8,"memory_gib_max":96},)"
            R"({"cpu":16,"memory_gib_min":16,"memory_gib_max":128}],)"
            R"("disk_gib_min":50,"disk_gib_per_memory_gib":75})");
}

TEST(SiloRateCard, ValidateHoldsCurrencyThenEachRateToTheGrammarThenTheDigits) {
  // Memory and local disk rates stay valid, so a refusal can only come from the currency, the cpu
  // rate or the optional standard disk rate. Leaving that last one out is accepted.
  auto card = [](std::string currency, std::string cpu,
                 std::optional<std::string> standard = std::nullopt) {
    return outcome(SiloRateCard{.currency = std::move(currency),
                                .cpu_per_hour = std::move(cpu),
                                .memory_gib_per_hour = "0.004",
                                .local_disk_gib_per_hour = "0",
                                .replicated_standard_disk_gib_per_hour = std::move(standard)}
                       .validate());
  };
  const std::string currency = "rate_card.currency must be a three-letter ISO 4217 code";
  // Grammar is judged before length: thirteen digits followed by a letter get this text, not the
  // one about digits.
  const std::string grammar =
      "rate_card.cpu_per_hour: must be a non-negative decimal such as 0.0125";
  const std::string digits =
      "rate_card.cpu_per_hour: at most 12 integer digits and 6 fractional digits";
  // Leading zeros pass, and only ASCII digits count, so the Arabic-Indic three is refused. When
  // two rates are bad, the cpu rate is named first.
  const std::pair<std::string, std::string> cases[] = {
      {card("USD", "0.0125"), "ok"},
      {card("USD", "12.500000"), "ok"},
      {card("USD", "000001"), "ok"},
      {card("USD", "123456789012"), "ok"},
      {card("usd", "x"), currency},
      {card("US", "0"), currency},
      {card("USDX", "0"), currency},
      {card("", "0"), currency},
      {card("USD", "1234567890123"), digits},
      {card("USD", "0.1234567"), digits},
      {card("USD", "1234567890123x"), grammar},
      {card("USD", ""), grammar},
      {card("USD", " 1"), grammar},
      {card("USD", "1 "), grammar},
      {card("USD", ".5"), grammar},
      {card("USD", "5."), grammar},
      {card("USD", "-1"), grammar},
      {card("USD", "+1"), grammar},
      {card("USD", "1e3"), grammar},
      {card("USD", "1,5"), grammar},
      {card("USD", "1.2.3"), grammar},
      {card("USD", "٣"), grammar},
      {card("USD", "1", "x"),
       "rate_card.replicated_standard_disk_gib_per_hour: must be a non-negative decimal such as "
       "0.0125"},
      {card("USD", "x", "y"), grammar},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(SiloProvisioningPolicy, ReadsWithItsDefaultsAndRefusesAnEmptyObject) {
  auto read = [](std::string_view json) {
    auto policy = record::from_json<SiloProvisioningPolicy>(json);
    return policy ? record::to_json(*policy) : policy.error().message();
  };
  // Taken from the serializer, so this test depends on where the ladder appears and not on its
  // tiers.
  const std::string ladder = record::to_json(default_free_form_limits());
  EXPECT_EQ(read(R"({"instance_sizing":"free-form-only"})"),
            R"({"instance_sizing":"free-form-only","free_form_limits":)" + ladder +
                R"(,"rate_card":null,"storage_classes":{"enabled":["local"],"copies":3}})");
  // An explicit null differs from an absent key: it stays null, while absence fills in the default
  // ladder.
  EXPECT_EQ(read(R"({"instance_sizing":"free-form-only","free_form_limits":null})"),
            R"({"instance_sizing":"free-form-only","free_form_limits":null,"rate_card":null,)"
            R"("storage_classes":{"enabled":["local"],"copies":3}})");
  // The sizing mode has no read default, so it must be present.
  EXPECT_EQ(read("{}"), "missing field `instance_sizing` at line 1 column 2");
  EXPECT_EQ(record::to_json(SiloProvisioningPolicy::default_policy()),
            R"({"instance_sizing":"package-or-free-form","free_form_limits":)" + ladder +
                R"(,"rate_card":null,"storage_classes":{"enabled":["local"],"copies":3}})");
  // The ladder handed out by default has to satisfy its own validation: its smallest tier allows 1
  // x 75 = 75 GiB, above the minimum of 50.
  EXPECT_TRUE(default_free_form_limits().validate());
}

}  // namespace
}  // namespace corvel::store
