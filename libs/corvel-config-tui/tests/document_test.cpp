/*
 * Checks both directions between the form and its JSON document: what typed answers emit, and what
 * a loaded document becomes in the form. The emission tests type into a fresh interview and
 * compare the part under a JSON pointer. The seeding tests load a document, look at the report of
 * lost, changed and added paths, and often emit it again to see that nothing moved. The last test
 * covers the judgement that `derived` passes on answers the document cannot hold.
 */
#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/document/emit.hpp"
#include "corvel-config-tui/tests/driving.hpp"

namespace corvel::config::tui::test {
namespace {

using enum Field;
using testing::ElementsAre;
using testing::StartsWith;

/// The part of the document as JSON, or "" when it has none.
std::string part(const App& app, std::string_view pointer) {
  // The document is built anew from the state at each call, so a test can look before and after an
  // edit. An empty pointer selects the whole document.
  auto document = document_value(app.state);
  return document.pointer(pointer) ? replace_all(document.pointer(pointer)->to_string(), "\"", "'")
                                   : "";
}

TEST(Emission, ASparseFormWritesLittle) {
  EXPECT_EQ(part(App{}, ""), "{'config_version':'0.1'}");
  EXPECT_EQ(part(fresh(Mode::Join), ""), "{'config_version':'0.1','datacenter':{'ref':{}}}");
  EXPECT_EQ(part(fresh(Mode::Standalone), "/nodes"),
            "[{'id':'corvel-1','nics':{'external':{'select':{'link':'up','pick':'first'}}},"
            "'storage':{'layout':'raidz1'}}]");
}

TEST(Emission, EachAnswerLandsInItsPlace) {
  // The answers are typed in the order listed, each at its own field. An empty `expected` means
  // that the document must have nothing at the pointer.
  struct Case {
    std::vector<std::pair<FieldId, std::string>> typed;
    std::string_view pointer;
    std::string_view expected;
  };
  const std::string_view ADMIN_NET = "/datacenter/networks/admin";
  // Derived ranges stop two short of the broadcast address: .253 in the /24 and .13 in the /28.
  // Two seats are raised to the 3 that one-node tolerance needs, and 99999999999 is capped at
  // 4294967295. Repeated domains count once, so "r1, r2, r2" gives min_domains 2. Blank identity
  // lines are skipped, which makes the line after SN1 belong to the second node. Node index 3
  // takes domain 3 mod 2 = 1, which is b.
  for (const Case& c : std::initializer_list<Case>{
           {{{NetCidr, "10.99.99.7/24"}},
            ADMIN_NET,
            "{'cidr':'10.99.99.7/24','cn_range':['10.99.99.50','10.99.99.149'],"
            "'infra_range':['10.99.99.10','10.99.99.49'],"
            "'join_dhcp_range':['10.99.99.150','10.99.99.253']}"},
           {{{NetCidr, "10.0.0.0/28"}, {InfraStart, " 10.0.0.2"}},
            "/datacenter/networks/admin/infra_range",
            "['10.0.0.2','10.0.0.13']"},
           {{{NetCidr, "10.0.0.0/24"}}, "/datacenter/rendezvous", "{'admin_vip':'10.0.0.5'}"},
           {{{InfraStart, "10.0.0.2"}, {Vlan, "70000"}, {Mtu, "9000b"}}, ADMIN_NET, "{'mtu':9000}"},
           {{{Quantity, "\b1"}}, "/datacenter/networks/underlay", ""},
           {{{FailureDomains, "r1, r2, r2"}, {SeatsOverride, "2"}},
            "/datacenter/control_plane",
            "{'fault_tolerance':'one-node','seats':3,"
            "'spread':{'across':'failure_domain','min_domains':2}}"},
           {{{FailureDomains, "r1, r2"}, {MinDomains, "0"}},
            "/datacenter/control_plane/spread",
            ""},
           {{{SeatsOverride, "99999999999"}}, "/datacenter/control_plane/seats", "4294967295"},
           {{{DorvaToggle, "  "}}, "/datacenter/dorva/enabled", "false"},
           {{{BooterToggle, " \t0\t \tX"}},
            "/datacenter/booter",
            "{'enabled':true,'pi':{'source':'vudideda-duzoz','stamp':'X'}}"},
           {{{Identities, "SN1\r\r00-1B-21-AA-BB-CC cn-7"}, {Spares, "\b2.7"}, {NicSpeeds, ",25"}},
            "/nodes/1",
            "{'eligibility':['control-plane','compute'],'hostname':'cn-7','id':'compute-2',"
            "'match':{'mac':'00:1b:21:aa:bb:cc'},"
            "'nics':{'admin':{'select':{'link':'up','pick':'first','speed_gbe':{'gte':25}}}},"
            "'storage':{'layout':'raidz1','spares':2}}"},
           {{{FailureDomains, "a,b" + ctrl('o')}}, "/nodes/3/failure_domain", "'b'"},
           {{{Name, ctrl('o')}}, "/nodes/3/id", "'object-2-1'"},
       }) {
    // A new interview for each case, so that no answer leaks into the next one.
    App app = fresh(Mode::Genesis);
    for (const auto& [id, bytes] : c.typed) type_at(app, id, bytes);
    EXPECT_EQ(part(app, c.pointer), c.expected) << c.pointer;
  }
}

TEST(Seeding, AnUntouchedDocumentKeepsItsHash) {
  // The documents include one that the form itself emits, and one whose key `a~/b` holds both
  // characters that a JSON pointer must escape, as `a~0~1b`. An explicit `spares` of 0 must also
  // survive, as dropping it would change the hash.
  for (const auto& document : {
           json_file("tests/genesis.json"),
           document_value(fresh(Mode::Genesis).state),
           json("{'config_version':'0.2','datacenter':{'ref':{'rendezvous':'10.0.0.5'}},'a~/b':1}"),
           json("{'config_version':'0.1','secrets':{'mode':'prompt-at-install'},'nodes':[{'id':'"
                "lab-1',"
                "'hostname':'lab','nics':{'external':{'mac':'02:00:00:00:00:01'}},"
                "'storage':{'layout':'mirror','spares':0}}]}"),
       }) {
    auto [state, report] = *seed_from(document);
    EXPECT_TRUE(report.identical) << document.to_string();
    EXPECT_EQ(document_value(state), document);
    // The form's hash is held against one computed from the original document without the form, so
    // an error shared by loading and emitting cannot hide here.
    EXPECT_EQ(derived(state).answers_hash, answers_hash(*answers_from_value(document)));
  }
}

TEST(Seeding, ReportsWhatASaveWouldNotCarry) {
  auto [state, report] = *seed_from(
      json("{'config_version':'0.1','x':null,'secrets':{'mode':'sealed','sealed':'hush'},"
           "'datacenter':{'name':'East 1','console':{'name':'c'},'control_plane':{'seats':4}},"
           "'nodes':[{'id':'a-1','hostname':'h','rack':7}]}"));
  // The null `x` and the console's name are absent from all three lists, so neither counts as a
  // loss. A value the form rewrites, such as the name "East 1", is reported as changed instead.
  EXPECT_THAT(report.lost, ElementsAre("/nodes/0/hostname", "/nodes/0/rack", "/secrets/sealed"));
  EXPECT_THAT(report.changed, ElementsAre("/datacenter/name"));
  EXPECT_THAT(report.added,
              ElementsAre("/datacenter/control_plane/fault_tolerance", "/nodes/0/eligibility",
                          "/nodes/0/nics", "/nodes/0/storage"));
  EXPECT_FALSE(report.identical);
  // The sealed text must not slip into the output by way of the parts that loading preserves.
  EXPECT_FALSE(document_json(state).contains("hush"));
}

TEST(Seeding, RefusesWhatIsNoDocument) {
  EXPECT_THAT(seed_from(json("7")).error().message(), StartsWith("not an answers document: "));
  // Without a datacenter section a single node would read as standalone, but two nodes fit no
  // mode.
  EXPECT_THAT(seed_from(json("{'nodes':[{},{}]}")).error().message(),
              StartsWith("cannot derive a mode: no datacenter layer and 2 node sections"));
}

TEST(Seeding, GroupsOnlyNumberedNeighboursThatAreAlike) {
  // Numbers must run on from 1 without leading zeros: c-2 and c-3 stay apart under their full ids,
  // and so does c-02. A differing layout, role list or match also splits a group. In the last case
  // c-1 has a NIC bound by MAC and still joins c-2, while the authored `select` keeps c-3 out.
  for (auto [nodes, profiles] : {
           std::pair{"{'id':'c-1'},{'id':'c-2'},{'id':'s-1'}", "c×2 s×1"},
           {"{'id':'c-2'},{'id':'c-3'},{}", "c-2×1 c-3×1 node×1"},
           {"{'id':'c-1'},{'id':'c-02'}", "c×1 c-02×1"},
           {"{'id':'c-1'},{'id':'c-2','storage':{'layout':'mirror'}}", "c×1 c-2×1"},
           {"{'id':'c-1'},{'id':'c-2','eligibility':['compute']}", "c×1 c-2×1"},
           {"{'id':'c-1'},{'id':'c-2','match':{'serial':'S'}}", "c×1 c-2×1"},
           {"{'id':'c-1','nics':{'admin':{'mac':'m'}}},{'id':'c-2'},"
            "{'id':'c-3','nics':{'admin':{'select':{}}}}",
            "c×2 c-3×1"},
       }) {
    // The doubled braces are literal ones to fmt. The datacenter is there because several nodes
    // without one are refused.
    auto seed = seed_from(json(fmt::format("{{'datacenter':{{'name':'x'}},'nodes':[{}]}}", nodes)));
    EXPECT_EQ(join(seed->state.profiles, " ", [](auto& p) { return p.name + "×" + p.quantity; }),
              profiles);
  }
}

TEST(Seeding, PreservedPartsOutliveEditsButNotTheirSection) {
  App app = loaded_genesis();
  // The edit to the stamp leaves its loaded neighbour `base_url` alone. Changing the source then
  // removes the whole `pi` section, and `base_url` goes with it.
  type_at(app, PiStamp, "X");
  EXPECT_EQ(part(app, "/datacenter/booter/pi/base_url"), "'https://builds.example.com'");
  type_at(app, PiSourceSelect, RIGHT);
  EXPECT_EQ(part(app, "/datacenter/booter/pi"), "");
}

TEST(Seeding, ALoadedListOfRolesObeysTheSeatsToggle) {
  App app = loaded_genesis();
  // The 1 is the index of the profile, whose node is at index 2 because the first profile makes
  // two nodes.
  type_at(app, {MayHoldSeats, 1}, " ");
  EXPECT_EQ(part(app, "/nodes/2/eligibility"), "['storage']");
  // The focus is still on the toggle, so this undoes it. The loaded role list must come back
  // exactly, which means that the toggle may not overwrite it.
  type(app, " ");
  EXPECT_EQ(document_value(app.state), json_file("tests/genesis.json"));
}

TEST(Seeding, ALoadedListOfRolesYieldsToTheStoragePurpose) {
  App app = loaded_genesis();
  type_at(app, {Purpose, 1}, " ");
  EXPECT_EQ(part(app, "/nodes/2/eligibility"), "['storage']");
  // Space goes on to the next purpose, and the second press returns to the loaded one.
  type(app, " ");
  EXPECT_EQ(document_value(app.state), json_file("tests/genesis.json"));
}

TEST(Seeding, ASingleNodeGainsNothingThatPresumesAnother) {
  auto [state, report] = *seed_from(json(R"({'config_version': '0.1',
    'datacenter': {'name': 'lab', 'control_plane': {'seats': 1, 'fault_tolerance': 'none'},
                   'networks': {'admin': {'cidr': '10.9.9.0/24', 'host_private': true}}},
    'nodes': [{'id': 'box', 'eligibility': ['compute'], 'storage': {'layout': 'mirror'}}]})"));
  // Filling in even one default for a cluster, such as another network, would make the emitted
  // document differ and fail this.
  EXPECT_TRUE(report.identical);
  EXPECT_EQ(derived(state).ready_text(), "install-ready");
}

TEST(Judgement, PointsOutWhatTheDocumentCannotRecord) {
  App app = loaded_genesis();
  EXPECT_EQ(derived(app.state).ready_text(), "install-ready");
  // The spaces are trimmed and the quote is escaped in the message expected below. Such a text
  // leaves no vlan in the document, so the form has to point it out.
  type_at(app, Vlan, " a\"c ");
  EXPECT_EQ(derived(app.state).ready_text(), "draft");

  app.state.facts.reset();
  app.state.underlay_enabled = true;
  // This reads as far more nodes than a profile may have. The count below shows the cap at work: 2
  // nodes from the first profile and MAX_PROFILE_NODES from this one.
  app.state.profiles[1].quantity = "1e12";
  auto judged = derived(app.state);
  EXPECT_EQ(judged.answers.nodes.size(), 2 + MAX_PROFILE_NODES);
  EXPECT_EQ(join(judged.form_gaps, "\n", [](auto& gap) { return gap.path + " " + gap.message; }),
            R"(/datacenter/networks/underlay/cidr checked network underlay still needs a CIDR
/datacenter/networks/admin/vlan admin vlan "a\"c" cannot be recorded in the document
/nodes vault quantity "1e12" cannot be recorded in the document)");
}

}  // namespace
}  // namespace corvel::config::tui::test
