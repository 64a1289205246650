/*
 * Checks the small text conversions that an install does on the host: MAC addresses into one form,
 * name servers out of a resolver file, the loader.conf of the install media into that of the
 * installed system, and a pool spec into the commands shown to the operator. Errors are compared
 * word for word, because the operator sees them.
 */
#include "corvel-setupd/service/storage/host_edits.hpp"

#include <gtest/gtest.h>

#include "corvel-setupd/service/network/host_resolvers.hpp"

namespace corvel::setupd::storage {
namespace {

TEST(NormalizeMac, ColonGroupsOnlyReadBeforeTheyAreCounted) {
  // A short group is padded, and a leading plus sign or extra zeros are accepted. Each group is
  // parsed before the groups are counted: the address with a trailing colon fails on its empty
  // seventh group, while five good groups reach the count and get the message without a reason.
  const struct {
    std::string_view text, result;
  } cases[] = {
      {"00:0C:29:AB:CD:EF", "00:0c:29:ab:cd:ef"},
      {"0:c:29:ab:cd:ef", "00:0c:29:ab:cd:ef"},
      {"+0:0c:29:ab:cd:0000ef", "00:0c:29:ab:cd:ef"},
      {"00-0c-29-ab-cd-ef",
       R"("00-0c-29-ab-cd-ef" is not a MAC address: invalid digit found in string)"},
      {"00:0c:29:ab:cd:ef ",
       R"("00:0c:29:ab:cd:ef " is not a MAC address: invalid digit found in string)"},
      {"0x0:1:2:3:4:5", R"("0x0:1:2:3:4:5" is not a MAC address: invalid digit found in string)"},
      {"+:1:2:3:4:5", R"("+:1:2:3:4:5" is not a MAC address: invalid digit found in string)"},
      {"00:0c:29:ab:cd", R"("00:0c:29:ab:cd" is not a MAC address)"},
      {"00:0c:29:ab:cd:ef:",
       R"("00:0c:29:ab:cd:ef:" is not a MAC address: cannot parse integer from empty string)"},
      {"100:0c:29:ab:cd:ef",
       R"("100:0c:29:ab:cd:ef" is not a MAC address: number too large to fit in target type)"},
      {"", R"("" is not a MAC address: cannot parse integer from empty string)"},
  };
  for (const auto& c : cases) {
    const auto mac = normalize_mac(c.text);
    EXPECT_EQ(mac ? *mac : mac.error().joined(), c.result);
  }

  // One bad member fails the whole aggregation, and the error names that member alone.
  const admin_nic::Aggregation bad{
      .name = "aggr0", .member_macs = {"0:1:2:3:4:5", "x"}, .lacp = "off"};
  EXPECT_EQ(normalized(bad).error().joined(),
            R"("x" is not a MAC address: invalid digit found in string)");
  const admin_nic::Aggregation good{.name = "aggr0", .member_macs = {"0:1:2:3:4:A"}, .lacp = "off"};
  EXPECT_EQ(normalized(good).value(),
            admin_nic::NicLink(admin_nic::Aggregation{
                .name = "aggr0", .member_macs = {"00:01:02:03:04:0a"}, .lacp = "off"}));
}

TEST(HostEdits, ResolversLoaderConfAndPoolCommands) {
  // Blanks and the carriage return around an address are trimmed, and a line without an address
  // gives nothing. The keyword is matched as a plain prefix, hence "s 1", and text after the
  // address is kept.
  EXPECT_EQ(nameservers("  nameserver  192.0.2.1  \r\n# nameserver 192.0.2.9\nnameserver\n"
                        "nameservers 1\nnameserver 192.0.2.2 # office\n"),
            (std::vector<std::string>{"192.0.2.1", "s 1", "192.0.2.2 # office"}));

  // The headnode line goes despite its indent and carriage return, as do the two installer lines.
  // Other lines keep their exact bytes, including a zpools line with another value.
  EXPECT_EQ(
      loader_conf_for_vesprix("  headnode=\"true\"\r\nvesprix=\"true\"\n"
                              "corvel_installer=\"yes\"\nzpools=\"corvel-installer-no-import\"\n"
                              "zpools=\"other\"\n console=\"ttya\" \n")
          .value(),
      "vesprix=\"true\"\nzpools=\"other\"\n console=\"ttya\" \n");
  // The value without quotes does not count as the headnode line, so there is nothing to remove
  // and the edit fails.
  EXPECT_EQ(loader_conf_for_vesprix("vesprix=\"true\"\nheadnode=true\n").error().joined(),
            R"(loader.conf has no headnode="true" line to remove)");
  // Text after the closing quote also keeps a line from matching.
  EXPECT_EQ(loader_conf_for_vesprix("headnode=\"true\"\nvesprix=\"true\" x\n").error().joined(),
            R"(loader.conf has no vesprix="true" line to boot by)");

  using host_resources::resources::ZpoolSpec;
  // The first vdev goes into zpool create and the second into a zpool add of its own. The -B flag
  // comes from bootable, and a stripe is written without a keyword, as the next expectation shows.
  const ZpoolSpec mirrors{.name = "zones",
                          .vdevs = {{"mirror", {"c1", "c2"}}, {"mirror", {"c3", "c4"}}},
                          .bootable = true};
  EXPECT_EQ(zpool_commands_shown(mirrors).value(),
            "zpool create -f -B zones mirror c1 c2, then zpool add -f zones mirror c3 c4");
  EXPECT_EQ(zpool_commands_shown({.name = "bpool", .vdevs = {{"stripe", {"c5"}}}}).value(),
            "zpool create -f bpool c5");
  // Without vdevs there is no command to show, so this is an error and not an empty text.
  EXPECT_FALSE(zpool_commands_shown({.name = "zones"}));
}

}  // namespace
}  // namespace corvel::setupd::storage
