// The vendors' grammars and page readers, each a pure function of its text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "nocloud-import/dirlist.hpp"
#include "nocloud-import/profiles/profiles.hpp"

namespace corvel::nocloud {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// The text of a result, or "error: <message>".
template <class T>
std::string outcome(const Result<T>& result) {
  // Takes the outermost message alone, so the expectations below contain no context from further
  // down the chain.
  if (!result) return "error: " + result.error().message();
  if constexpr (std::is_same_v<T, std::string_view>)
    return std::string(*result);
  else
    return *result;
}

// A missing value reads "-", which keeps it apart from an empty string that was found.
std::string outcome(const std::optional<std::string>& found) {
  return found.value_or("-");
}

// Runs each vendor's token parser over input at the edge of what it accepts. Most of them trim
// blanks, but an error quotes the token as it was given, blanks included. Accepted digits stay
// text, so " 09 " gives "09" and "015.0-RELEASE" gives "015.0".
TEST(Grammars, ReadTheTokensTheyAccept) {
  // Prefixes differ by vendor. Oracle drops any run of O and L, so "OOLL9" is 9, but not the blank
  // in "ol 9". Arch takes a small "v" and no capital one, OpenBSD a single "v" and no second.
  // OmniOS ignores case and maps "latest" to "stable"; the stream suffix of CentOS and the code
  // names of Ubuntu must match in case. FreeBSD refuses 4294967296, which is 2^32 and one too
  // large for 32 bits.
  const struct {
    std::string_view token;
    std::function<std::string(std::string_view)> parse;
    std::string expected;
  } CASES[] = {
      {" 09 ", [](auto t) { return outcome(rocky::releases::parse_major(t)); }, "09"},
      {"9.5", [](auto t) { return outcome(rocky::releases::parse_major(t)); },
       "error: rocky: expected a major version like '9' or 'latest', got \"9.5\""},
      {" 9.5", [](auto t) { return outcome(alma::releases::parse_major(t)); },
       "error: alma: expected a major version like '9' or 'latest', got \" 9.5\""},
      {"9-stream", [](auto t) { return outcome(centosstream::releases::parse_stream(t)); }, "9"},
      {"9-Stream", [](auto t) { return outcome(centosstream::releases::parse_stream(t)); },
       "error: centosstream: expected a stream like '9' or 'latest', got \"9-Stream\""},
      {"-stream", [](auto t) { return outcome(centosstream::releases::parse_stream(t)); },
       "error: centosstream: expected a stream like '9' or 'latest', got \"-stream\""},
      {"OOLL9", [](auto t) { return outcome(oracle::releases::parse_major(t)); }, "9"},
      {"ol 9", [](auto t) { return outcome(oracle::releases::parse_major(t)); },
       "error: oracle: expected a major version like '9' or 'latest', got \"ol 9\""},
      {"v20260501.523211", [](auto t) { return outcome(arch::releases::parse_build(t)); },
       "20260501.523211"},
      {"V20260501.523211", [](auto t) { return outcome(arch::releases::parse_build(t)); },
       "error: arch: expected a build like '20260501.523211' or 'latest', got "
       "\"V20260501.523211\""},
      {"015.0-RELEASE", [](auto t) { return outcome(freebsd::releases::parse_version(t)); },
       "015.0"},
      {"4294967296.0", [](auto t) { return outcome(freebsd::releases::parse_version(t)); },
       "error: freebsd: expected version like '15.0' or '15.0-RELEASE', got \"4294967296.0\""},
      {"Leap-15.6", [](auto t) { return outcome(opensuse::releases::parse_leap_version(t)); },
       "15.6"},
      {"15.6.1", [](auto t) { return outcome(opensuse::releases::parse_leap_version(t)); },
       "error: opensuse: expected a Leap version like '15.6' or '16.0', got \"15.6.1\""},
      {" v7.8_2 ", [](auto t) { return outcome(openbsd::releases::parse_version_input(t)); },
       "7.8"},
      {"+7.8", [](auto t) { return outcome(openbsd::releases::parse_version_input(t)); }, "+7.8"},
      {"vv7.8", [](auto t) { return outcome(openbsd::releases::parse_version_input(t)); },
       "error: openbsd: expected a version like '7.8', 'v7.8', or 'latest', got \"vv7.8\""},
      {" v01.2.3", [](auto t) { return outcome(talos::releases::parse_version(t)); }, "01.2.3"},
      {"1..7", [](auto t) { return outcome(talos::releases::parse_version(t)); },
       "error: talos: expected version like '1.12.7' or 'v1.12.7', got \"1..7\""},
      {" Stable\n", [](auto t) { return outcome(omnios::releases::parse_channel(t)); }, "stable"},
      {"LATEST", [](auto t) { return outcome(omnios::releases::parse_channel(t)); }, "stable"},
      {" beta ", [](auto t) { return outcome(omnios::releases::parse_channel(t)); },
       "error: omnios: expected one of stable, lts, bloody (or `latest`), got \" beta \""},
      {"20260430T145637Z_rc1", [](auto t) { return outcome(vesprix::releases::parse_release(t)); },
       "20260430T145637Z_rc1"},
      {"20260430T145637Z_", [](auto t) { return outcome(vesprix::releases::parse_release(t)); },
       "error: vesprix: expected `latest` or a release timestamp like `20260430T145637Z`, got "
       "\"20260430T145637Z_\""},
      {"24.1", [](auto t) { return outcome(ubuntu::resolve_to_series(t)); }, "oracular"},
      {"24.04 LTS", [](auto t) { return outcome(ubuntu::resolve_to_series(t)); }, "noble"},
      {"Noble", [](auto t) { return outcome(ubuntu::resolve_to_series(t)); },
       "error: ubuntu: unknown release \"Noble\"; try one of: noble, jammy, focal, oracular or "
       "'latest'"},
  };
  // The parsers return different types; outcome() turns each into text, so that one comparison
  // serves the whole table.
  for (const auto& [token, parse, expected] : CASES) EXPECT_EQ(parse(token), expected) << token;
}

TEST(Listings, NumberedDirectories) {
  const auto page = R"(<a href="10-stream/"> <a href="8-stream/"> <a href="9-stream/">
                       <a href="9-stream/"> <a href="99999999999-stream/"> <a href="4294967295-stream/">)";
  // The numbers come back in rising order and without the second 9. 4294967295 is the largest that
  // 32 bits hold and is kept; 99999999999 does not fit and is left out without an error.
  EXPECT_THAT(*dirlist::parse_numeric_subdirs(page, R"(href="(\d+)-stream/")"),
              ElementsAre(8, 9, 10, 4294967295u));
  // The pattern matches but has no group to take a number from, which gives an empty list. A
  // pattern that does not compile is an error instead.
  EXPECT_THAT(*dirlist::parse_numeric_subdirs(page, "href"), IsEmpty());
  EXPECT_EQ(dirlist::parse_numeric_subdirs(page, "(").error().message(),
            "invalid numeric-subdirs regex \"(\"");
}

// Candidates are compared as text over the whole name, not by the numbers in them.
TEST(Listings, TheNewestDatedFileByItsWholeName) {
  const auto page =
      "\"CentOS-Stream-GenericCloud-9-20240422.2.x86_64.qcow2\" "
      "\"CentOS-Stream-GenericCloud-9-20240422.10.x86_64.qcow2\" "
      "\"CentOS-Stream-GenericCloud-9-latest.x86_64.qcow2\" "
      "CentOS-Stream-GenericCloud-9-20250101.0.x86_64.qcow2\r\n"
      "\"./CentOS-Stream-GenericCloud-9-20250101.0.x86_64.qcow2\" "
      "\"CentOS-Stream-GenericCloud-10-20260101.0.x86_64.qcow2\"";
  // "20240422.2" beats "20240422.10" because '2' sorts after '1'. The names dated 2025 do not
  // count, one for want of quotes and the other for its "./", nor does the "latest" alias or the
  // name of stream 10.
  EXPECT_EQ(outcome(centosstream::releases::find_latest_dated(page, "9")),
            "CentOS-Stream-GenericCloud-9-20240422.2.x86_64.qcow2");
  // Stream 1 must not pick up the file of stream 10, whose name starts with the same digit.
  EXPECT_EQ(outcome(centosstream::releases::find_latest_dated(page, "1")), "-");
  // With nothing between prefix and suffix the result is an empty string, not an absent one.
  EXPECT_EQ(outcome(centosstream::releases::strip_filename_chrome(
                "CentOS-Stream-GenericCloud-9-.x86_64.qcow2", "9")),
            "");
  // Here names are found without quotes. 9.9 beats 9.10 as text. The name with "latest" would sort
  // even higher, as '.' comes after '-', but it is not a candidate.
  EXPECT_EQ(outcome(rocky::releases::find_latest_dated(
                "Rocky-9-GenericCloud-Base-9.10-1.x86_64.qcow2 "
                "Rocky-9-GenericCloud-Base-9.9-1.x86_64.qcow2 "
                "Rocky-9-GenericCloud-Base-9.9.latest-1.x86_64.qcow2",
                "9")),
            "Rocky-9-GenericCloud-Base-9.9-1.x86_64.qcow2");
}

TEST(Listings, ReleasesOfFreeBsdArchAndOmniOs) {
  const auto freebsd = "14.3-RELEASE/ 14.10-RELEASE/ 13.05-RELEASE/ x16.0-RELEASE/ 14.3-RELEASE/";
  // Parts are compared as numbers and written anew: 14.10 stands before 14.3, "13.05" becomes
  // "13.5" and the repeated 14.3 appears once. "x16.0" is no release, since a letter touches the
  // number.
  EXPECT_THAT(freebsd::releases::parse_all_from_html(freebsd),
              ElementsAre("14.10", "14.3", "13.5"));
  EXPECT_EQ(outcome(freebsd::releases::parse_latest_from_html(freebsd)), "14.10");
  // An entry that does not read ends the search for the newest, though the listing keeps the rest.
  const auto unreadable = "15.0-RELEASE/ 4294967296.0-RELEASE/";
  EXPECT_EQ(outcome(freebsd::releases::parse_latest_from_html(unreadable)), "-");
  EXPECT_THAT(freebsd::releases::parse_all_from_html(unreadable), ElementsAre("15.0"));

  // Only links spelt href with double quotes are read. Build 523211 stays ahead of 99999, which a
  // falling text order would reverse.
  EXPECT_THAT(arch::releases::parse_builds_from_html(
                  R"(href="v20260501.523211/" href="v20260501.99999/" href='v1.2/' HREF="v3.4/")"),
              ElementsAre("20260501.523211", "20260501.99999"));

  // The suffix "aa" comes after "z", although plain text order says the opposite. Bloody images
  // are ordered by their date. In the last row one name has a path before it and the other stands
  // in single quotes, so neither is taken.
  const struct {
    std::string_view page, chosen;
  } OMNIOS[] = {
      {R"(href="omnios-r151046z.cloud.qcow2" href="omnios-r151046aa.cloud.qcow2")",
       "omnios-r151046aa.cloud.qcow2"},
      {R"(href="omnios-bloody-20231231.cloud.qcow2" href="omnios-bloody-20240101.cloud.qcow2")",
       "omnios-bloody-20240101.cloud.qcow2"},
      {R"(href="/media/stable/omnios-r151046.cloud.qcow2" href='omnios-r151048.cloud.qcow2')", "-"},
  };
  for (const auto& [page, chosen] : OMNIOS) {
    EXPECT_EQ(outcome(omnios::releases::pick_latest_qcow2(page)), chosen) << page;
  }
  // Removes the channel as well as the fixed parts of the name. A name without any release between
  // them, as in the next check, gives no value.
  EXPECT_EQ(outcome(omnios::releases::strip_filename_chrome("omnios-bloody-20240101.cloud.qcow2",
                                                            "bloody")),
            "20240101");
  EXPECT_EQ(outcome(omnios::releases::strip_filename_chrome("omnios-cloud.qcow2", "stable")), "-");
}

TEST(Pages, OracleKeepsTheNewestTemplateOfEachMajor) {
  // Builds one table row. The file name in it says OL8U3 whatever the arguments are, so the
  // expectations show that major and update are read from the directories and the build from the
  // name.
  const auto row = [](std::string_view major, std::string_view update, std::string_view build,
                      std::string_view digest) {
    return fmt::format(
        R"(<tr><a class="kvm-image" href="https://o.example/OL{0}/u{1}/x86_64/OL8U3_x86_64-kvm-b{2}.qcow2">)"
        R"(<tt class="kvm-sha256">{3}</tt></tr>)",
        major, update, build, digest);
  };
  const std::string digest(64, 'A'), short_digest(63, 'a');
  // Update outranks build, so 9.4 with build 50 replaces 9.3 with build 100. The second 9.4-b50 is
  // equal and does not replace the first, which the digest of a's proves. Major 8 disappears
  // because its digest has 63 digits.
  const auto page = row("9", "3", "100", digest) + row("9", "4", "50", digest) +
                    row("9", "4", "50", std::string(64, 'b')) + row("10", "0", "1", digest) +
                    row("8", "1", "1", short_digest);
  const auto rows = oracle::releases::parse_rows(page);
  ASSERT_EQ(rows.size(), 2u);
  // Major 10 comes first although the page names 9 before it.
  EXPECT_EQ(rows[0].major, "10");
  EXPECT_EQ(rows[1].version(), "9.4-b50");
  EXPECT_EQ(rows[1].sha256, std::string(64, 'a'));
}

TEST(Pages, AlmaNamesTheDatedTwinOfTheLatestAlias) {
  // The twin is found by digest: the alias has "d", and the first dated name with the same digest
  // is chosen. The ext4 variant does not fit the name pattern, "D" is not equal to "d", and 9.6
  // shares the digest but stands later. Comments and lines of one word are passed over, and the
  // '*' before a name is removed.
  const auto list =
      "d  AlmaLinux-9-GenericCloud-latest.x86_64.qcow2\n"
      "# a comment\n"
      "loneword\n"
      "d\tAlmaLinux-9-GenericCloud-ext4-9.5-20241120.x86_64.qcow2\r\n"
      "D  AlmaLinux-9-GenericCloud-9.4-20240101.x86_64.qcow2\n"
      "d *AlmaLinux-9-GenericCloud-9.5-20241120.x86_64.qcow2\n"
      "d  AlmaLinux-9-GenericCloud-9.6-20250101.x86_64.qcow2\n";
  const auto chosen = *alma::releases::resolve_dated_for_latest(
      list, "9", "AlmaLinux-9-GenericCloud-latest.x86_64.qcow2");
  EXPECT_EQ(chosen.filename, "AlmaLinux-9-GenericCloud-9.5-20241120.x86_64.qcow2");
  // The alias itself must be in the list, as its digest is the key to all the rest.
  EXPECT_EQ(alma::releases::resolve_dated_for_latest(list, "8", "x").error().message(),
            "CHECKSUM has no entry for x");
}

TEST(Documents, DebianReleaseFiles) {
  // Field names are matched in exact case, so "codename" is not taken. Blanks around the colon and
  // the carriage return at the end of a line are dropped.
  const auto info = *debian::release_file::parse(
      "Origin: Debian\r\nVersion: 12.7\r\ncodename: lower\r\nCodename :  kestrel \r\n");
  EXPECT_EQ(info.codename, "kestrel");
  EXPECT_EQ(info.version, "12.7");
  // The indented line is no field of its own, and the Version that follows it is not found.
  EXPECT_EQ(debian::release_file::parse("Codename: a\n x\nVersion: 1\n").error().message(),
            "no Version field in Release file");
  EXPECT_EQ(debian::release_file::parse("Suite: x\n").error().message(),
            "no Codename field in Release file");
  // Leading zeros are harmless: "007.1" gives 7. Text without a number and a number too large for
  // 32 bits both give no value.
  EXPECT_EQ(debian::release_file::major_of("007.1"), 7u);
  EXPECT_EQ(debian::release_file::major_of("sid"), std::nullopt);
  EXPECT_EQ(debian::release_file::major_of("99999999999"), std::nullopt);
}

TEST(Documents, FedoraEntries) {
  using fedora::releases::Entry;
  // The version also forms the digest; the remaining fields are the ones that resolve() accepts.
  const auto entry = [](std::string version, std::string link, std::string arch = "x86_64") {
    return Entry{version, arch, "https://f.example/" + link, "Cloud", "Cloud_Base", "d" + version};
  };
  // 43 fails on its upper-case extension and 44 on its upper-case architecture, so 42 is the
  // newest entry that counts, and it appears twice.
  const std::vector<Entry> entries = {
      entry("41", "Fedora-Cloud-Base-Generic-41-1.4.x86_64.qcow2"),
      entry("42", "Fedora-Cloud-Base-Generic-42-1.1.x86_64.qcow2"),
      entry("42", "Fedora-Cloud-Base-42-1.2.x86_64.qcow2"),
      entry("43", "Fedora-Cloud-Base-Generic-43.x86_64.QCOW2"),
      entry("44", "a.qcow2", "X86_64"),
  };
  const auto pick = [&](std::string_view token) {
    const auto picked = fedora::releases::resolve(entries, token, "https://f.example/r.json");
    return picked ? picked->link.substr(18) + " " + picked->build : picked.error().message();
  };
  // A version takes the first of the two entries for 42, "latest" the last. The build is read from
  // a name of the "Generic" form; the other name does not have it, so the build falls back to the
  // bare version "42".
  EXPECT_EQ(pick("f42"), "Fedora-Cloud-Base-Generic-42-1.1.x86_64.qcow2 42-1.1");
  EXPECT_EQ(pick("LATEST"), "Fedora-Cloud-Base-42-1.2.x86_64.qcow2 42");
  EXPECT_EQ(pick("FEDORA-42"),
            "fedora: expected a version like '42', 'f42', or 'latest', got \"FEDORA-42\"");
  // The version is compared as text, so "042" is not 42. The message lists the usable entries in
  // document order, with the repeated one.
  EXPECT_EQ(pick("042"), "fedora: version 042 not found in releases.json (have: 41, 42, 42)");
  EXPECT_EQ(fedora::releases::resolve({}, "42", "https://f.example/r.json").error().message(),
            "no Cloud_Base x86_64 qcow2 entries in https://f.example/r.json");
}

TEST(Documents, OpenSuseNamesAndOrder) {
  using opensuse::releases::version_key;
  // Keys compare by number, so 10 follows 9 and "06" equals 6.
  EXPECT_GT(version_key("15.10"), version_key("15.9"));
  EXPECT_EQ(version_key("15.06"), version_key("15.6"));
  // Joins what stands before "-Cloud-" with the build after it: "2.1" and "Build8.4". Without the
  // first part the build stands alone.
  EXPECT_EQ(outcome(opensuse::releases::build_id(
                "Leap-16.0-Minimal-VM.x86_64-2.1-Cloud-Build8.4.qcow2", "16.0")),
            "2.1-Build8.4");
  // Builds are chosen differently from releases: Build2.9 wins over Build2.10, which is their
  // order as text. The third name has the highest build number but does not start with "openSUSE"
  // and is not chosen.
  EXPECT_EQ(outcome(opensuse::releases::pick_cloud_build(
                {{"openSUSE-Leap-15.6-Minimal-VM.x86_64-Cloud-Build2.9.qcow2"},
                 {"openSUSE-Leap-15.6-Minimal-VM.x86_64-Cloud-Build2.10.qcow2"},
                 {"Leap-15.6-Minimal-VM.x86_64-Cloud-Build9.9.qcow2"}},
                "15.6")),
            "openSUSE-Leap-15.6-Minimal-VM.x86_64-Cloud-Build2.9.qcow2");
}

TEST(Documents, CodeHostSidecarsAndPointers) {
  // The tag loses its "v" and all from the underscore on. Tags come from the code host and are not
  // trimmed, so a leading blank means no version, unlike in a typed token.
  EXPECT_EQ(outcome(openbsd::releases::parse_version_from_tag("v7.8_20260101")), "7.8");
  EXPECT_EQ(outcome(openbsd::releases::parse_version_from_tag(" v7.8")), "-");
  const std::string digest(64, 'c');
  // Words are tried in turn: the first has 63 digits and is passed over, the second loses its
  // commas and is put in lower case. In the next check the digest is joined to "=" in one word and
  // so is not found.
  EXPECT_EQ(outcome(openbsd::releases::parse_first_hex64(std::string(63, 'a') + " " +
                                                         ascii_upper(digest) + ",, x")),
            digest);
  EXPECT_EQ(outcome(openbsd::releases::parse_first_hex64("SHA256 (x) =" + digest)), "-");

  // Only the first line counts. Blanks and closing slashes are removed and the last part of the
  // path remains.
  EXPECT_EQ(outcome(vesprix::releases::parse_latest_pointer(
                " /Morlek_Dev/public/Vesprix/20260430T145637Z// \r\nnext")),
            "20260430T145637Z");
  // The first line is empty here, and the path on the second is not looked at.
  EXPECT_EQ(outcome(vesprix::releases::parse_latest_pointer("\n/Morlek_Dev/public/Vesprix/"
                                                            "20260430T145637Z")),
            "-");
  // A bare name without the folder before it is refused, even though it reads as a release.
  EXPECT_EQ(outcome(vesprix::releases::parse_latest_pointer("20260430T145637Z")), "-");
}

TEST(Documents, AlpineBranches) {
  alpine::releases::ReleasesJson document{
      .latest_stable = "v3.23",
      .release_branches = {{"v3.23", {{"3.23.4"}, {"3.23.3"}}},
                           {"v3.22", {{"3.22.3"}, {"3.22.2"}}}}};
  // Captures the document by reference, so the change to latest_stable further down is seen by the
  // last call.
  const auto pick = [&](std::string_view token) {
    const auto chosen = alpine::releases::resolve(document, token);
    return chosen ? chosen->branch + " " + chosen->version : chosen.error().message();
  };
  // "latest" goes through latest_stable to a branch and takes the release that the branch names
  // first. A full version is searched for in the branches, which is how 3.22.2 is found behind
  // 3.22.3.
  EXPECT_EQ(pick(" latest "), "v3.23 3.23.4");
  EXPECT_EQ(pick("3.22.2"), "v3.22 3.22.2");
  EXPECT_EQ(pick("LATEST"),
            "alpine: unknown release token \"LATEST\"; try 'latest', a branch like '3.23', or a "
            "full version like '3.23.4'");
  // This reads as a version, but the "v" stays part of the text compared, so no release matches.
  EXPECT_EQ(pick("v3.23.4"), "alpine: version \"v3.23.4\" not found in any release branch");
  // The document can name a branch that it does not hold; that is an error, and no other branch is
  // taken in its place.
  document.latest_stable = "v9";
  EXPECT_EQ(pick("latest"), "latest_stable \"v9\" not found in release_branches");
}

}  // namespace
}  // namespace corvel::nocloud
