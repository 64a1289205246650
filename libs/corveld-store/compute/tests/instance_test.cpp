// Instances: their records' defaults, lifecycle states and brands, the platform's specification
// beside a create, and the sizing rules of the boot disk.
#include "corveld-store/compute/instance.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/compute/image.hpp"

namespace corvel::store {
namespace {

// Checks how instance records and create requests are read and written, and the rules that derive
// values from them: brand, tag matches, pinned addresses, boot disk size and guest visibility. The
// record tests read JSON with fields missing and compare the full text written back, so field
// names, order and defaults are all fixed. The rule tests are mostly tables of direct calls that
// share no state, and an empty want there means the input is accepted. This one id fills every id
// field of the sample JSON, since no test here depends on ids being different.
constexpr std::string_view ID = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

// The input leaves out brand, billing_id, the classes, host_cn_uuid, time_state_updated,
// provenance and tags. Each must come back with its default, so a new field without one would make
// stored records unreadable and fail here.
TEST(Instance, AnOldRecordReadsWithTheDefaults) {
  // In an fmt string {{ and }} stand for single braces, and {0} repeats the one argument.
  auto instance = record::from_json<Instance>(fmt::format(
      R"({{"id":"{0}","tenant_id":"{0}","project_id":"{0}","name":"web","description":"",)"
      R"("image_id":"{0}","primary_subnet_id":"{0}","ssh_key_ids":[],"cpu":1,"memory_bytes":2,)"
      R"("state":{{"state":"failed","reason":""}},"created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:04:05Z"}})",
      ID));
  ASSERT_TRUE(instance) << instance.error().message();
  EXPECT_EQ(
      record::to_json(*instance),
      fmt::format(R"({{"id":"{0}","tenant_id":"{0}","project_id":"{0}","name":"web",)"
                  R"("description":"","image_id":"{0}","brand":"not-applicable",)"
                  R"("primary_subnet_id":"{0}","ssh_key_ids":[],"cpu":1,"memory_bytes":2,)"
                  R"("billing_id":null,"cpu_class":"generic","disk_class":"generic",)"
                  R"("host_cn_uuid":null,"state":{{"state":"failed","reason":""}},)"
                  R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z",)"
                  R"("time_state_updated":null,"provenance":"tenant","tags":{{}}}})",
                  ID));
  // An empty reason is still a reason: Failed gives an optional holding "", while Running gives no
  // second part at all. Code that treats the two alike would lose that difference.
  EXPECT_EQ(instance->state.wire_parts(),
            std::pair(std::string_view("failed"), std::optional<std::string>("")));
  EXPECT_EQ(LifecycleState(LifecycleState::Running{}).wire_parts().second, std::nullopt);
  EXPECT_EQ(kind_of(instance->state), LifecycleStateKind::Failed);
  EXPECT_EQ(record::to_debug(std::vector{LifecycleStateKind::Stopped, LifecycleStateKind::Failed}),
            "[Stopped, Failed]");

  // Traits live on the record in memory but are not written to its JSON, so they do not survive a
  // write and read.
  instance->traits = {{"gpu", TraitValue::Bool(true)}};
  EXPECT_FALSE(record::to_json(*instance).contains("gpu"));
}

// The required lists must match what the reader insists on. Fields with defaults, such as brand
// and provenance, are missing from the list for Instance, as the test of the old record shows they
// may be.
TEST(Instance, SchemasRequireWhatTheReaderDoes) {
  const auto settings = record::SchemaSettings::data_model();
  EXPECT_EQ(record::to_json(record::schema_of<NewInstance>(settings)["required"]),
            R"(["image_id","name","primary_subnet_id"])");
  const auto instance = record::schema_of<Instance>(settings);
  EXPECT_EQ(record::to_json(instance["required"]),
            R"(["cpu","created_at","description","id","image_id","memory_bytes","name",)"
            R"("primary_subnet_id","project_id","ssh_key_ids","state","tenant_id","updated_at"])");
  EXPECT_FALSE(instance["properties"].find("traits"));
  const auto brand = record::schema_of<InstanceBrand>(settings);
  EXPECT_EQ(record::to_json(brand["oneOf"][0]), R"({"enum":["bhyve"],"type":"string"})");

  // The body names a provenance and a state, and the read still succeeds. The checks on pins and
  // nics take the provenance from PlatformInstanceSpec, passed beside the request.
  auto request = record::from_json<NewInstance>(fmt::format(
      R"({{"name":"web","image_id":"{0}","primary_subnet_id":"{0}","provenance":"platform-ssh-relay",)"
      R"("state":"running"}})",
      ID));
  ASSERT_TRUE(request) << request.error().message();
  // A missing cpu reads as 0 and not as an error, so later code has to treat 0 as "not given".
  EXPECT_EQ(request->cpu, 0u);
  EXPECT_TRUE(request->ssh_key_ids.empty());
}

// The match is exact: "KVM" and " kvm" do not count as kvm. Text that matches no brand gives
// NotApplicable, the same as an image without one, so a misspelt brand raises no error.
TEST(Instance, BrandFromTheImage) {
  const struct {
    std::optional<std::string_view> brand;
    InstanceBrand want;
  } cases[] = {
      {std::nullopt, InstanceBrand::NotApplicable},
      {"kvm", InstanceBrand::Kvm},
      {"bhyve", InstanceBrand::Bhyve},
      {"morlek-minimal", InstanceBrand::MorlekMinimal},
      {"brelix", InstanceBrand::Brelix},
      {"KVM", InstanceBrand::NotApplicable},
      {" kvm", InstanceBrand::NotApplicable},
      {"", InstanceBrand::NotApplicable},
      {"not-applicable", InstanceBrand::NotApplicable},
  };
  for (const auto& c : cases) {
    Image image;
    // Without a brand the image keeps its default compatibility, so the first case tests an image
    // that says nothing, as opposed to one with an empty brand.
    if (c.brand) image.compatibility = ImageCompatibility{.brand = std::string(*c.brand)};
    EXPECT_EQ(brand_from_image(image), c.want) << c.brand.value_or("none");
  }
}

// Without a value the test asks only whether the key exists, so a tag holding "" matches. With a
// value the comparison is case-sensitive.
TEST(Instance, TagTestIsExact) {
  Instance instance{.tags = {{"env", "Prod"}, {"empty", ""}}};
  EXPECT_FALSE(instance.instance_matches_tag("role", std::nullopt));
  EXPECT_TRUE(instance.instance_matches_tag("empty", std::nullopt));
  EXPECT_TRUE(instance.instance_matches_tag("env", "Prod"));
  EXPECT_FALSE(instance.instance_matches_tag("env", "prod"));
}

// The default provenance is an ordinary tenant, which may ask for extra nics but may not pin an
// address. TenantSandbox counts as a platform instance here despite its name, so its extra nics
// are refused. Unknown exists for reading and is refused on write.
TEST(PlatformInstanceSpec, ProvenanceDecidesPinsAndNics) {
  const auto v6 = Ipv6Addr::parse("fd00::1").value();
  NewInstance plain, with_nic{.extra_nics = {NewInstanceNic{}}};
  const struct {
    PlatformInstanceSpec spec;
    const NewInstance& request;
    std::string_view want;
  } cases[] = {
      {{.pinned_primary_ipv6 = v6},
       plain,
       "conflict: a pinned primary address requires a platform provenance"},
      {{}, with_nic, ""},
      {{.provenance = InstanceProvenance::Unknown},
       plain,
       "conflict: instance provenance 'unknown' is a forward-compatibility placeholder, not a "
       "legal value to write"},
      {{.provenance = InstanceProvenance::TenantSandbox},
       with_nic,
       "conflict: a platform instance may not request extra nics"},
      {{.provenance = InstanceProvenance::PlatformSshRelay, .pinned_primary_ipv6 = v6}, plain, ""},
  };
  for (const auto& c : cases) {
    auto valid = validate_platform_instance_spec(c.spec, c.request);
    EXPECT_EQ(valid ? "" : valid.error().message(), c.want);
  }
}

TEST(PlatformInstanceSpec, PinnableAddresses) {
  auto v4 = [](std::string_view text) { return Ipv4Addr::parse(text).value(); };
  const auto block = Cidr::parse("10.0.0.0/24").value();
  const PlatformInstanceSpec nas{.provenance = InstanceProvenance::PlatformNasGateway};
  const PlatformInstanceSpec nat{.provenance = InstanceProvenance::PlatformNatGateway};
  const PlatformInstanceSpec tenant{};
  const struct {
    const PlatformInstanceSpec& spec;
    std::optional<std::string_view> reserved;
    std::string_view candidate;
    bool want;
  } cases[] = {
      {tenant, "10.0.0.9", "10.0.0.9", true},    {nat, "10.0.0.9", "10.0.0.9", true},
      {nas, "10.0.0.9", "10.0.0.5", true},       {nat, "10.0.0.9", "10.0.0.5", false},
      {nas, "10.0.0.9", "10.0.0.0", false},      {nas, "10.0.0.9", "10.0.0.1", false},
      {nas, "10.0.0.9", "10.0.0.255", false},    {nas, "10.0.0.9", "10.0.1.5", false},
      {nat, "10.0.0.1", "10.0.0.1", true},       {nas, std::nullopt, "10.0.0.7", true},
      {tenant, std::nullopt, "10.0.0.7", false},
  };
  for (const auto& c : cases) {
    std::optional<Ipv4Addr> reserved;
    if (c.reserved) reserved = v4(*c.reserved);
    EXPECT_EQ(c.spec.may_pin_ipv4(block, reserved, v4(c.candidate)), c.want) << c.candidate;
  }
  const auto all = Cidr::parse("0.0.0.0/0").value();
  EXPECT_FALSE(nas.may_pin_ipv4(all, std::nullopt, v4("0.0.0.1")));
  EXPECT_FALSE(nas.may_pin_ipv4(all, std::nullopt, v4("255.255.255.255")));
  EXPECT_TRUE(nas.may_pin_ipv4(all, std::nullopt, v4("0.0.0.2")));
  EXPECT_FALSE(nas.may_pin_ipv4(Cidr::parse("10.0.0.4/31").value(), std::nullopt, v4("10.0.0.5")));
}

TEST(Instance, BootDiskSizeAndGuestVisibility) {
  // The cast makes the products 64-bit; 10 times a plain int 1 << 30 would overflow.
  constexpr uint64_t GIB = uint64_t{1} << 30;
  auto image = [](std::optional<std::string> brand, uint64_t size) {
    Image image{.size_bytes = size};
    if (brand) image.compatibility = ImageCompatibility{.brand = *brand};
    return image;
  };
  // With no size given, a bhyve image gets at least 20 GiB: 10 becomes 20 and 30 stays 30. A given
  // 12 GiB overrides that minimum, but no request goes below the image itself, so 5 GiB or 0 on a
  // 10 GiB image gives 10. The brand is compared exactly, so "Bhyve" gets no minimum.
  EXPECT_EQ(resolve_boot_disk_size_bytes(image("bhyve", 10 * GIB), std::nullopt), 21474836480u);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image("bhyve", 30 * GIB), std::nullopt), 30 * GIB);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image("bhyve", 10 * GIB), 12 * GIB), 12 * GIB);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image("lx", 10 * GIB), std::nullopt), 10 * GIB);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image("Bhyve", 10 * GIB), std::nullopt), 10 * GIB);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image(std::nullopt, 10 * GIB), 5 * GIB), 10 * GIB);
  EXPECT_EQ(resolve_boot_disk_size_bytes(image(std::nullopt, 10 * GIB), 0), 10 * GIB);

  // At silo and tenant scope a key is visible if it starts with config/ or state/, slash and lower
  // case included: "state/" passes, "state" and "Config/x" do not. At project scope
  // "instance/role" is visible, though the same key is hidden at silo scope.
  EXPECT_TRUE(default_guest_visible(MetaScope::Silo, "config/ntp-servers"));
  EXPECT_TRUE(default_guest_visible(MetaScope::Tenant, "state/active-color"));
  EXPECT_TRUE(default_guest_visible(MetaScope::Silo, "state/"));
  EXPECT_FALSE(default_guest_visible(MetaScope::Silo, "state"));
  EXPECT_FALSE(default_guest_visible(MetaScope::Silo, "instance/role"));
  EXPECT_FALSE(default_guest_visible(MetaScope::Tenant, "Config/x"));
  EXPECT_TRUE(default_guest_visible(MetaScope::Project, "instance/role"));
  EXPECT_TRUE(default_guest_visible(MetaScope::Instance, "guest/x"));
}

// The refusal has the same text as the one from resolve_instance_disks, with "conflict: " in
// front.
TEST(Instance, CheckInstanceDisksIsAConflict) {
  NewInstance request{.disks = {{.role = DiskRole::Boot}, {.role = DiskRole::Boot}}};
  EXPECT_EQ(check_instance_disks(request).error().message(),
            "conflict: an instance has one boot disk");
}

}  // namespace
}  // namespace corvel::store
