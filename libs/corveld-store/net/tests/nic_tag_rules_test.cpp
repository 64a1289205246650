// The tags of a declared node's links: names, one appearance a node, and the tag MTU.
#include "corveld-store/net/nic_tag_rules.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

// Turns the result into one string, "ok" or the message, so a single comparison covers both
// outcomes. The set is passed by reference and keeps its names between calls, which is how several
// links of one node are checked together.
std::string refusal(std::vector<CnNicTag> tags, std::set<std::string>& declared) {
  auto checked = validate_nic_tags(tags, declared);
  return checked ? "ok" : checked.error().message();
}

TEST(ValidateNicTags, NamesMustBeLowerCaseWordsOtherThanAdmin) {
  // The longest name here has 31 characters, the upper limit, and `administrator` shows that only
  // the exact word `admin` is barred.
  for (auto name :
       {"external", "underlay", "a", "x_1", "administrator", "abcdefghijklmnopqrstuvwxyzabcde"}) {
    std::set<std::string> declared;
    EXPECT_EQ(refusal({{.tag = name}}, declared), "ok") << name;
  }
  // Adding an `f` to the longest good name makes 32 characters, one too many.
  for (auto name : {"", "abcdefghijklmnopqrstuvwxyzabcdef", "1abc", "_x", "Ext", "ext-1", "admin",
                    "tab\there"}) {
    std::set<std::string> declared;
    // An MTU of 1 is out of range too, so getting the name message proves that the name is checked
    // first.
    EXPECT_EQ(refusal({{.tag = name, .mtu = 1}}, declared),
              fmt::format("conflict: declared_nodes nic tag {} must be 1-31 chars of [a-z0-9_], "
                          "start with a letter, and not be `admin` (admin is implied)",
                          name == std::string_view("tab\there") ? R"("tab\there")"
                                                                : fmt::format("\"{}\"", name)));
    EXPECT_TRUE(declared.empty());
  }
}

TEST(ValidateNicTags, ATagAppearsOnceAcrossANodesLinks) {
  std::set<std::string> node;
  EXPECT_EQ(refusal({{.tag = "external"}, {.tag = "underlay", .mtu = 9000}}, node), "ok");
  EXPECT_EQ(refusal({{.tag = "storage", .mtu = 1500}, {.tag = "external"}}, node),
            "conflict: declared_nodes nic tag external appears twice on one node");
  // `storage` stays in the set although the call that brought it was refused at its second tag:
  // nothing is rolled back.
  EXPECT_EQ(node, (std::set<std::string>{"external", "storage", "underlay"}));

  std::set<std::string> other_node;
  EXPECT_EQ(refusal({{.tag = "external"}}, other_node), "ok");
  EXPECT_EQ(refusal({}, other_node), "ok");
}

TEST(ValidateNicTags, ATagMtuLiesBetween1500And9000) {
  std::set<std::string> declared;
  EXPECT_EQ(refusal({{.tag = "low", .mtu = 1499}}, declared),
            "conflict: declared_nodes nic tag low mtu 1499 must be 1500-9000");
  EXPECT_EQ(refusal({{.tag = "high", .mtu = 9001}}, declared),
            "conflict: declared_nodes nic tag high mtu 9001 must be 1500-9000");
  // A name enters the set before its MTU is checked, so both refused tags are found here.
  EXPECT_EQ(declared, (std::set<std::string>{"high", "low"}));
}

}  // namespace
}  // namespace corvel::store
