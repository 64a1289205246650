/*
 * Feeds the interview the bytes that keys send and checks what they leave behind: decoded keys,
 * edited text, focus, dialogs and saved files. A test starts from a blank App, from a chosen mode
 * or from a seed, types at it and reads its state directly. Calls within a test build on one
 * another, since typing goes on from the focus and caret that the call before it left.
 */
#include <gmock/gmock.h>

#include "corvel-config-tui/document/emit.hpp"
#include "corvel-config-tui/model/machine.hpp"
#include "corvel-config-tui/tests/driving.hpp"

namespace corvel::config::tui::test {
namespace {

using enum Field;
using testing::ElementsAre;

// A save does not carry `rack`, and that loss is what brings up the load report and the question
// before saving.
Seed lossy_seed() {
  return *seed_from(json("{'nodes':[{'id':'lab-1','rack':7}]}"));
}

TEST(Keys, AreReadInEverySpellingAndNeverFallApart) {
  using enum KeyCode;
  for (auto [bytes, key] : {
           std::pair<const char*, Key>{"\x1b", {Esc}},
           {"\x1b[H", {Home}},
           {"\x1bOH", {Home}},
           {"\x1b[1~", {Home}},
           {"\x1b[8~", {End}},
           {"\x1b[1;5C", {Right, 0, true}},
           {"\x1b[6;2~", {PageDown}},
           {"\x1b\x1b[A", {Up}},
           {"\x1b[3~", {}},
           {"\x1b[15~", {}},
           {"\x1b[[A", {}},
           {"\x1b[", {}},
           {"\xff", {}},
           {"\x13", {Character, 's', true}},
           {"é", {Character, U'é'}},
       }) {
    // Exactly one key may come out of the whole string. An unknown sequence such as "\x1b[15~"
    // gives one empty key, so its tail never lands in a field as text.
    EXPECT_THAT(keys_of(bytes), ElementsAre(key)) << bytes;
  }
}

TEST(Editing, WorksOnCharactersAtTheCaret) {
  App app = fresh(Mode::Join);
  // Tab reaches the name. Left and Backspace remove the é, and the brackets go in as text instead
  // of changing the step. At the start of the text Backspace and Left do nothing, so ü comes
  // first.
  type(app, "\taéb" + LEFT + "\b[ q]" + HOME + "\b" + LEFT + "ü");
  EXPECT_EQ(app.state.name, "üa[ q]b");
  EXPECT_EQ(app.state.current_step(), StepKind::Mode);
}

TEST(Editing, StepsWaitForAModeAndKeepEachFamilyOfProfiles) {
  App app;
  type(app, "]\r" + ctrl('p'));
  EXPECT_EQ(app.state.step, 0u);
  EXPECT_TRUE(app.state.profiles.empty());

  // The 2 turns the name compute into compute2. Back on the mode step, Left switches to a mode
  // whose own profile is called node, and Right brings the edited one back.
  type(app, LEFT + "\r2" + ESC);
  type(app, LEFT);
  EXPECT_EQ(app.state.profiles.at(0).name, "node");
  type(app, RIGHT);
  EXPECT_EQ(app.state.profiles.at(0).name, "compute2");
}

TEST(Editing, FocusStaysOnItsFieldWhileOthersComeAndGo) {
  App app = fresh(Mode::Genesis);
  type_at(app, FailureDomains, ctrl('p') + ctrl('x'));
  EXPECT_EQ(focused(app.state), FailureDomains);

  // The removal takes away the very field that has the focus, so the focus has to find another.
  type_at(app, {Identities, 1}, ctrl('x'));
  EXPECT_EQ(focused(app.state), FailureDomains);
  type_at(app, Name, ctrl('x'));
  EXPECT_EQ(app.state.profiles.size(), 1u);
}

TEST(Editing, AHigherToleranceEmptiesAnOverrideBelowItsFloor) {
  for (auto [typed, left] : {std::pair{"3", ""}, {"7", "7"}}) {
    App app = fresh(Mode::Genesis);
    type_at(app, SeatsOverride, typed);
    // One step up puts the floor above 3 but not above 7, so 3 is cleared and 7 stays.
    type_at(app, FaultToleranceSelect, RIGHT);
    EXPECT_EQ(app.state.seats_override, left);
  }
}

TEST(Editing, FactsFillEstimatesAndMakeThisMachineBindable) {
  App app = fresh(Mode::Genesis);
  app.state.facts = example_facts();
  type_at(app, Identities, "SN0" + ctrl('u') + ctrl('f'));
  const Profile& profile = app.state.profiles[0];
  EXPECT_EQ(profile.identities, "SN0\n0b6f3c1a-52de-4c07-8a91-e3d4f5a60001");
  EXPECT_EQ(profile.nic_speeds, "50, 25, 1");
  EXPECT_EQ(focused(app.state), Identities);

  std::vector<std::string> visited;
  // Four presses go through both NICs and the aggregate to no binding. The Left below steps back
  // to a binding, so that there is an override for the underlay toggle to drop.
  for (int i = 0; i < 4; ++i) {
    type_at(app, BindUnderlay, RIGHT);
    const NicBinding* binding = profile.binding(1, "underlay");
    visited.push_back(binding ? binding->mac.value_or(binding_short(*binding)) : "none");
  }
  EXPECT_THAT(visited, ElementsAre("02:00:5e:01:00:11", "02:00:5e:01:00:01",
                                   "aggregate matching NICs", "none"));

  type(app, LEFT);
  ASSERT_FALSE(profile.overrides.empty());
  type_at(app, UnderlayToggle, " ");
  EXPECT_TRUE(profile.overrides.empty());
}

TEST(Modals, GuardLeavingAndLosing) {
  struct Case {
    std::string keys;
    Modal modal;
    bool quit = false;
    bool accepted = false;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"x" + ctrl('s'), Modal::ShowLoadReport},
           {"q" + ctrl('c'), Modal::ConfirmQuit},
           {"qq", Modal::ConfirmQuit, true},
           {"qn", Modal::None},
           {"\r" + PAGE_UP + PAGE_UP + ESC, Modal::ConfirmQuit},
           {"\r\r", Modal::ConfirmLossySave},
           {"\r\r" + ESC, Modal::None},
           {"\r\r" + ctrl('c') + "y", Modal::ConfirmQuit, true},
           {"\r" + ctrl('s') + "y", Modal::None, true, true},
       }) {
    App app = App::from_seed_for_accept(lossy_seed(), "revision 3");
    // A y answers the dialog on top: after Ctrl-C it quits without accepting, though the question
    // about saving came first.
    type(app, c.keys);
    EXPECT_EQ(std::tie(app.modal, app.quit, app.accepted), std::tie(c.modal, c.quit, c.accepted))
        << c.keys;
  }
}

TEST(Saving, AsksOnlyBeforeItOverwritesWhatItWouldLose) {
  auto folder = TempDir::create().take();
  Path origin = folder.path() / "x.json";
  ASSERT_TRUE(write_atomic(origin, "original"));

  App app = App::from_seed(lossy_seed(), origin, folder.path() / "missing/y.json");
  // The first Enter closes the load report and the second saves. No question comes up, because the
  // target is not the file that was loaded.
  type(app, "\r\r");
  EXPECT_THAT(app.save_error.value_or(""), testing::StartsWith("cannot write "));

  app.out = folder.path() / "y.json";
  type(app, "\r");
  EXPECT_EQ(*read_file(*app.out), document_json(app.state));
  EXPECT_FALSE(app.save_error);

  // The same file as the origin under another spelling, so the comparison must not be one of plain
  // text.
  app.out = folder.path() / "./x.json";
  type(app, "\rn");
  EXPECT_EQ(*read_file(origin), "original");
  type(app, "\ry");
  EXPECT_EQ(*read_file(origin), document_json(app.state));
}

}  // namespace
}  // namespace corvel::config::tui::test
