/*
 * Pins the text that `render_preview` makes from a plan, in two ways. The first test compares the
 * whole preview of each example plan with a stored text file, so a single changed byte fails it.
 * The second builds small partial plans from inline JSON and looks only for a fragment of the
 * result. A deliberate change of wording may therefore need both the stored texts and the
 * fragments updated.
 */
#include "corvel-config-core/preview/preview.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-config-core/tests/documents.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config::test {
namespace {

using testing::HasSubstr;

// The texts end in the plan's fingerprint, so they also pin every byte of the plans.
TEST(Preview, OfEachExampleIsTheTextBesideIt) {
  for (std::string site : {"single-node", "multi-node"}) {
    // The path is relative, so the test depends on the directory it is run from. The assertion
    // below must come before `*expected`, because the read can fail.
    auto expected = read_file("../../examples/" + site + "/preview.txt");
    ASSERT_TRUE(expected);
    EXPECT_EQ(render_preview(example_plan(site)), *expected);
  }
}

// Some fragments pin arithmetic: 1280 bytes is 1.25 KiB and prints as 1.2, while 2^60 bytes prints
// as 1024.0 PiB because no larger unit is used. A /29 gives eight columns, left as dots when the
// gateway is outside and the range is reversed. A seat without a failure domain is not counted in
// the spread. Control characters in names come out as `?`, so a name cannot start a new line.
TEST(Preview, ShowsWhatTheExamplesDoNot) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "(unresolved)"},
      {"{'findings':[['a/b','error','','m'],['c/d','warning','/x','n']]}",
       "=\n\n !! BLOCKED: 1 error finding -- this plan cannot execute\n\n\n NODE\n"
       "   no declaration matched this machine (see findings)\n\n FINDINGS\n"
       "   error    a/b  @\n            m\n   warning  c/d  @/x\n            n\n"},
      {"{'node':{'machine':{'memory_mib':1536},'nics':{'a':{'link':'b','members':['c']}}}}",
       "   machine      1536 MiB memory\n   nics\n     a  b  ?         ?  []\n           bond c · "
       "LACP ?\n"},
      {"{'node':{'storage':{'action':'adopt'}}}",
       "   storage      adopt incumbent pool \"zones\" as-is\n"},
      {"{'node':{'storage':{'action':'create','usable_bytes':1280}}}",
       "     capacity 1.2 KiB usable\n"},
      {"{'node':{'storage':{'action':'create','usable_bytes':1152921504606846976}}}",
       " 1024.0 PiB "},
      {"{'networks':{'a':{'cidr':'10.0.0.0/"
       "29','gateway':'10.0.1.1','cn_range':['10.0.0.5','10.0.0.2']}}}",
       "     |........|\n"},
      {"{'networks':{'a':{'cidr':'0.0.0.0/0','gateway':'255.255.255.255'}}}", "..G|\n"},
      {"{'networks':{'a':{}}}", "   a  (no cidr)  untagged  mtu 1500 (default)\n\n="},
      {"{'control_plane':{'seats':3,'below_policy':true,'placement_proposal':[[1,'a','r'],[2,'b']]}"
       "}",
       "   seats 3  -- BELOW POLICY (see findings)\n     seat 1  a  (r)\n     seat 2  b  (no "
       "failure domain)\n"
       "   spread: 2 seats across 1 failure domain  -- below seat count (shared fate)\n"},
      {"{'dns':{'domain':'a.b','provider':['cloudflare','b','_c.a.b','dns01']}}",
       "   acme      disabled (DNS only, no certificates)\n   dns-01    cloudflare publishes "
       "_c.a.b (zone b)\n"
       "   nothing to create at the parent zone: b is authoritative, so there is no delegation to "
       "verify\n\n="},
      {"{'impact':[['zone','a','destroyed'],['service','b']]}",
       "   !! THIS PLAN DESTROYS 1 OBJECT !!\n   destroyed           zone     a\n   unclassified   "
       "     service  b\n\n="},
      {"{'impact':[['zone','a\\u001b[2J\\n plan fingerprint']]}",
       "  zone  a?[2J? plan fingerprint\n"},
  };
  for (auto [plan, expected] : cases) {
    EXPECT_THAT(render_preview(record::from_value<Plan>(json(plan)).value()), HasSubstr(expected));
  }
}

}  // namespace
}  // namespace corvel::config::test
