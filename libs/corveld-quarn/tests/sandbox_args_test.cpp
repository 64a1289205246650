// The VMM argument file of a sandbox zone: the words of a new zone, the limits every file keeps,
// reading a file back, and the edits of memory restore.
#include <gtest/gtest.h>

#include "corvel-crypto/encoding.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/sandbox/args.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "sandbox_fixture.hpp"

namespace corvel::quarn::sandbox {
namespace {

// Folds a result into one string, the rendered file or the error message, so that a single
// comparison covers success and refusal.
std::string outcome(const Result<VmmArgs>& args) {
  if (!args) return args.error().message();
  return args->render();
}

TEST(KernelCmdline, CarriesTheBootSpecInBase64) {
  const auto cmdline = kernel_cmdline(sample_spec()).value();
  ASSERT_TRUE(cmdline.starts_with("sandbox_spec="));
  // The ASSERT above has to stop the test first: substr(13) skips "sandbox_spec=" and would throw
  // on a text shorter than that.
  EXPECT_EQ(crypto::base64_decode(cmdline.substr(13)).value(),
            R"({"sandbox_id":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","root":"initramfs"})");
}

TEST(VmmArgs, ForSpecWritesTheFileOfANewZone) {
  auto args = VmmArgs::for_spec(sample_spec());
  ASSERT_TRUE(args) << args.error().message();
  // The count holds even on a run with CORVEL_UPDATE_GOLDEN, when the golden file is rewritten to
  // whatever was rendered.
  EXPECT_EQ(args->words.size(), 12u);
  expect_golden(args->render(), "sandbox.args");

  auto desktop = sample_spec();
  desktop.display = {1920, 1080};
  args = VmmArgs::for_spec(desktop);
  ASSERT_TRUE(args) << args.error().message();
  // A display adds two words to the twelve of a zone without one.
  EXPECT_EQ(args->words.size(), 14u);
  expect_golden(args->render(), "sandbox-desktop.args");
}

TEST(VmmArgs, ForSpecHoldsTheDisplayAndCommandLineBounds) {
  // Both corner sizes are accepted, so the bounds are inclusive; each refused row is one pixel
  // past a single edge. An empty message stands for success.
  const std::pair<std::pair<uint32_t, uint32_t>, std::string_view> displays[] = {
      {{640, 480}, ""},
      {{3840, 2160}, ""},
      {{639, 480}, "display 639x480 is outside 640x480 to 3840x2160"},
      {{640, 479}, "display 640x479 is outside 640x480 to 3840x2160"},
      {{3841, 2160}, "display 3841x2160 is outside 640x480 to 3840x2160"},
      {{3840, 2161}, "display 3840x2161 is outside 640x480 to 3840x2160"},
  };
  for (const auto& [display, message] : displays) {
    auto spec = sample_spec();
    spec.display = display;
    auto args = VmmArgs::for_spec(spec);
    EXPECT_EQ(args ? "" : args.error().message(), message) << display.first;
  }

  // Base64 comes in fours, so behind its 13 bytes of "sandbox_spec=" the longest command line
  // that fits in 2047 bytes is 2045 bytes long, the JSON of 1524 bytes.
  const auto with_user = [](size_t bytes) {
    auto spec = sample_spec();
    spec.user = std::string(bytes, 'u');
    return spec;
  };
  // The JSON with an empty user is the fixed part, and each 'u' adds one byte to it. 1524 bytes
  // are 508 groups of three, which become 2032 base64 characters, and the 13 bytes in front make
  // 2045.
  const size_t fits = 1524 - record::to_json(with_user(0).guest_boot_spec()).size();
  EXPECT_EQ(kernel_cmdline(with_user(fits)).value().size(), 2045u);
  EXPECT_TRUE(VmmArgs::for_spec(with_user(fits)));
  // One byte more opens a 509th group: 2036 characters and 13 make 2049, the next length a command
  // line can have after 2045.
  EXPECT_EQ(outcome(VmmArgs::for_spec(with_user(fits + 1))),
            "kernel command line is 2049 bytes; the guest kernel keeps 2047");
}

TEST(VmmArgs, CheckedKeepsTheLimitsOfTheFile) {
  // The same 65 words as text for parse. At 130 bytes it is far below the byte limit, so the
  // refusal can come from the word count alone.
  const std::string many = [] {
    std::string text;
    for (int i = 0; i < 65; ++i) text += "w ";
    return text;
  }();
  // In a refusal, a control character is shown as "?" and the no-break space as an escape. The
  // word is cut to 64 characters: "x", "?" and 62 of the 70 "y". The rendered newline counts
  // towards the size, so a word of 4095 bytes just fits in 4096 and one of 4096 bytes makes 4097.
  const struct {
    std::vector<std::string> words;
    std::string outcome;
  } cases[] = {
      {{"--kernel", "/rt/vmlinux"}, "--kernel /rt/vmlinux\n"},
      {{""},
       R"(spindra args word "" is empty, names another @file, or holds a control or space character)"},
      {{"-S", "@/vmm/other"},
       R"(spindra args word "@/vmm/other" is empty, names another @file, or holds a control or space character)"},
      {{"a\tb"},
       R"(spindra args word "a?b" is empty, names another @file, or holds a control or space character)"},
      {{"a\u00a0b"},
       R"(spindra args word "a\u{a0}b" is empty, names another @file, or holds a control or space character)"},
      {{"x\x7f" + std::string(70, 'y')},
       fmt::format(
           R"(spindra args word "x?{}" is empty, names another @file, or holds a control or space character)",
           std::string(62, 'y'))},
      {std::vector<std::string>(65, "w"),
       "spindra args file holds 65 words; spindra takes at most 64"},
      {{std::string(4095, 'w')}, ""},
      {{std::string(4096, 'w')}, "spindra args file is 4097 bytes; spindra reads at most 4096"},
  };
  for (const auto& c : cases) {
    auto args = VmmArgs::checked(c.words);
    // An empty expected outcome means that the words are accepted, without spelling out the long
    // rendered text.
    if (c.outcome.empty()) {
      EXPECT_TRUE(args) << c.words.front().size();
    } else {
      EXPECT_EQ(outcome(args), c.outcome);
    }
  }
  EXPECT_EQ(outcome(VmmArgs::parse(many)),
            "spindra args file holds 65 words; spindra takes at most 64");
}

TEST(VmmArgs, ParseReadsARenderedFileBack) {
  const auto args = VmmArgs::for_spec(sample_spec()).value();
  EXPECT_EQ(VmmArgs::parse(args.render()).value(), args);
  // Runs of spaces, tabs, carriage returns, newlines and form feeds separate words and leave no
  // empty word at either end.
  EXPECT_EQ(VmmArgs::parse(" \t-S\r\n\f--no-track-dirty \n").value().words,
            (std::vector<std::string>{"-S", "--no-track-dirty"}));
  // An empty text is a valid file of no words, whereas checked refuses a list that holds one empty
  // word.
  EXPECT_EQ(VmmArgs::parse("").value().words, std::vector<std::string>{});
  // Too long a text is refused before its words are looked at.
  EXPECT_EQ(outcome(VmmArgs::parse(std::string(4097, '@'))),
            "spindra args file is 4097 bytes; spindra reads at most 4096");
}

TEST(VmmArgs, RestoringAndFreshAreEachOthersUndo) {
  const auto boot = VmmArgs::for_spec(sample_spec()).value();
  EXPECT_FALSE(boot.restores());
  const auto restoring = boot.restoring().value();
  EXPECT_TRUE(restoring.restores());
  // The substr drops the final newline of the boot file, because the two restore words go on the
  // same line in front of it.
  EXPECT_EQ(restoring.render(),
            boot.render().substr(0, boot.render().size() - 1) + " --restore /snap\n");
  // A second restoring changes nothing, so a repeated request can't add --restore twice.
  EXPECT_EQ(restoring.restoring().value(), restoring);
  EXPECT_EQ(restoring.fresh(), boot);
  EXPECT_FALSE(restoring.fresh().restores());

  // fresh drops every --restore together with the word behind it, wherever the pair stands; a last
  // --restore with no word behind it goes alone. The words are set directly here, without passing
  // through checked.
  const VmmArgs scattered{{"--restore", "/a", "-S", "--restore", "/b", "-x", "--restore"}};
  EXPECT_EQ(scattered.fresh().words, (std::vector<std::string>{"-S", "-x"}));

  auto desktop = sample_spec();
  desktop.display = {1024, 768};
  EXPECT_EQ(outcome(VmmArgs::for_spec(desktop)->restoring()),
            "a desktop zone has no memory restore: its display devices keep no saved state");
}

}  // namespace
}  // namespace corvel::quarn::sandbox
