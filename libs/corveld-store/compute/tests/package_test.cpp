// Packages: what a request becomes, the eight refusals in their order, visibility, and the texts
// of the sold classes.
#include "corveld-store/compute/package.hpp"

#include <gtest/gtest.h>

#include "corvel-record/described.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// Builds packages from requests, breaks them one rule at a time, and checks the refusal, the
// tenants who may see them and the texts of their classes. This helper gives the smallest package
// that passes validate(); each table case changes a fresh copy, so the expected message comes from
// that change alone. Where a case breaks several rules at once, the message that wins fixes the
// order of the checks. The class tests at the end need no package and cover reading and command
// line help.
Package valid_package() {
  return Package{.cpu = 2, .memory_bytes = 1 << 30, .disk_bytes = 10ull << 30};
}

TEST(Package, FromRequestFillsTheDefaults) {
  // The body holds a key, "scope", that has no effect, and the read still succeeds.
  auto request = record::from_json<NewPackage>(
      R"({"name":"small","cpu":1,"memory_bytes":2,"disk_bytes":3,"scope":"ignored",)"
      R"("default_disks":[{"role":"data","storage_class":"replicated_standard","size_bytes":5}]})");
  ASSERT_TRUE(request) << request.error().message();
  const auto silo = Uuid::random();
  const auto now = Time::from_unix(1'700'000'000);
  auto package = Package::from_request(silo, *request, 4, now);
  // A second call with the same arguments shows that the id is generated inside from_request,
  // while silo, version and time come from the caller.
  auto again = Package::from_request(silo, *request, 4, now);
  EXPECT_NE(package.id, again.id);
  EXPECT_EQ(package.silo_id, silo);
  EXPECT_EQ(package.version, 4u);
  EXPECT_TRUE(package.active);
  EXPECT_EQ(package.created_at, now);
  EXPECT_EQ(package.description, "");
  // The request gave only a storage class. from_request settles the type from it, so a stored
  // package already says replicated.
  EXPECT_EQ(package.default_disks[0].type, DiskType::Replicated);

  auto json = record::to_json(package);
  EXPECT_TRUE(json.contains(R"("group":null,"description":"")")) << json;
  EXPECT_TRUE(json.contains(R"("cpu_class":"generic","disk_class":"generic","visible_to":[],)"
                            R"("traits":{},"kind":"vm","default_disks":[)"))
      << json;
  package.default_disks.clear();
  // An empty default_disks is left out of the JSON, unlike visible_to and traits, which are
  // written even when empty.
  EXPECT_FALSE(record::to_json(package).contains("default_disks"));
}

// The first refusing case breaks cpu, memory and kind together, and cpu is reported. The size
// limit is inclusive: MAX_PACKAGE_DISK_BYTES passes and one byte more fails.
TEST(Package, ValidateRefusesInItsOrder) {
  const struct {
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(Package&);
    std::string_view want;
  } cases[] = {
      {[](Package&) {}, ""},
      {[](Package& p) { p.cpu = 0, p.memory_bytes = 0, p.kind = PackageKind::Unknown; },
       "cpu must be greater than zero"},
      {[](Package& p) { p.memory_bytes = 0; }, "memory_bytes must be greater than zero"},
      {[](Package& p) { p.disk_bytes = 0; }, "disk_bytes must be greater than zero"},
      {[](Package& p) { p.disk_bytes = MAX_PACKAGE_DISK_BYTES; }, ""},
      {[](Package& p) { p.disk_bytes = MAX_PACKAGE_DISK_BYTES + 1; },
       "disk_bytes must be at most 16 TiB"},
      {[](Package& p) { p.cpu_class = CpuClass::Unknown, p.disk_class = DiskClass::Hdd; },
       "cpu_class/disk_class is not a class this control plane can sell"},
      {[](Package& p) { p.disk_class = DiskClass::Unknown; },
       "cpu_class/disk_class is not a class this control plane can sell"},
      {[](Package& p) { p.disk_class = DiskClass::Nvme; }, ""},
      {[](Package& p) {
         // The data disk before it would be refused too, as local, but the message is about the
         // boot size, so that check runs over the list first.
         p.default_disks = {{.role = DiskRole::Data}, {.role = DiskRole::Boot, .size_bytes = 1}};
       },
       "default disks: the boot disk size is disk_bytes"},
      {[](Package& p) { p.default_disks = {{.role = DiskRole::Boot}, {.role = DiskRole::Boot}}; },
       "default disks: an instance has one boot disk"},
      {[](Package& p) { p.traits = {{"cpu-class", TraitValue::String("x")}}; },
       "traits: cpu-class comes from the cpu_class and disk_class fields; it cannot be set as a "
       "trait"},
      {[](Package& p) {
         p.kind = PackageKind::Sandbox;
         p.default_disks = {{.role = DiskRole::Boot}};
       },
       "default disks: a sandbox package has no default disks"},
      {[](Package& p) {
         // The general disk rules run before the sandbox rule: this local data disk gets their
         // message, while the bare boot disk above passes them and is refused for being in a
         // sandbox package.
         p.kind = PackageKind::Sandbox;
         p.default_disks = {{.role = DiskRole::Data}};
       },
       "default disks: disk 0: local data disks are not available yet"},
      {[](Package& p) { p.kind = PackageKind::Sandbox; }, ""},
      {[](Package& p) { p.kind = PackageKind::Unknown; },
       "kind is not a package kind this control plane knows"},
      {[](Package& p) {
         // Both the kind and the trait are wrong, and the trait is reported, so the kind is
         // checked after the traits.
         p.kind = PackageKind::Unknown;
         p.traits = {{"disk-class", TraitValue::String("x")}};
       },
       "traits: disk-class comes from the cpu_class and disk_class fields; it cannot be set as a "
       "trait"},
  };
  for (const auto& c : cases) {
    auto package = valid_package();
    c.change(package);
    auto valid = package.validate();
    EXPECT_EQ(valid ? "" : valid.error().message(), c.want);
    if (!valid) {
      // The error keeps its PackageInvalid type, and as_store_error turns it into a conflict with
      // the same text after the prefix.
      EXPECT_TRUE(valid.error().find<PackageInvalid>());
      EXPECT_EQ(as_store_error(valid.error()).message(), fmt::format("conflict: {}", c.want));
    }
  }
}

// An empty list means every tenant. Adding the first tenant therefore shuts out all others, and
// removing the last one opens the package to everyone.
TEST(Package, VisibleToTheListedTenantsOrToAll) {
  auto package = valid_package();
  const auto tenant = Uuid::random();
  EXPECT_TRUE(package.visible_to_tenant(tenant));
  package.visible_to = {Uuid::random()};
  EXPECT_FALSE(package.visible_to_tenant(tenant));
  package.visible_to.push_back(tenant);
  EXPECT_TRUE(package.visible_to_tenant(tenant));
}

// A class may be a string or a map with one key whose value is null. An unknown name reads as
// unknown in either form, so newer records stay readable, but a wrong shape is an error. Names are
// case-sensitive: "SSD" gives unknown.
TEST(DiskClass, ReadsAStringOrAMapOfOneKey) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"("SSD")", "unknown"},
      {R"("Generic")", "unknown"},
      {R"("")", "unknown"},
      {R"("hdd")", "hdd"},
      {R"({"nvme":null})", "nvme"},
      {R"({"tape":null})", "unknown"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"ssd":null,"hdd":null})", "invalid value: map, expected map with a single key"},
      {R"({"ssd":3})", "invalid type: integer `3`, expected unit"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    // Parsing to a plain value first and converting it afterwards is why these messages carry no
    // line or column.
    auto value = record::from_value<DiskClass>(record::from_json(c.json).value());
    EXPECT_EQ(value ? std::string(wire_name(*value)) : value.error().message(), c.want) << c.json;
  }
}

TEST(SoldClasses, CommandLineTexts) {
  EXPECT_EQ(record::cli_help(CpuClass::Generic), "No particular CPU requirement; places anywhere");
  EXPECT_EQ(record::cli_help(DiskClass::Unknown),
            "Not settable: rejected on package create and update. It exists only so a row "
            "written by a newer version stays readable here, and a row carrying it can be read "
            "but neither provisioned from nor rewritten");
  // The list of names includes unknown, even though the help text says it cannot be set, so being
  // listed does not make a value acceptable.
  EXPECT_EQ(record::cli_names<DiskClass>().back(), "unknown");
}

}  // namespace
}  // namespace corvel::store
