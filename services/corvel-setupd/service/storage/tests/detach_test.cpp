/*
 * Checks the end of an install, where the machine must not start again from its install medium.
 * stick_to_remove picks the USB stick out of the mount table, and wait_until_gone holds until the
 * medium is gone, Enter is pressed or a marker file exists. The waits run on a ManualClock, so the
 * tests can assert exactly how many intervals passed, and what the operator was told is read back
 * from the EventLog.
 */
#include "corvel-setupd/service/storage/detach.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"

namespace corvel::setupd::detach {
namespace {

TEST(Detach, FindsTheStickToRemoveInTheMountTable) {
  // The slice or partition ending is cut off, so c1t0d0p0 gives c1t0d0, but a ":1" ending gives no
  // stick. The mount point and the pcfs type must both match, fields may be split by tabs or
  // spaces, and the first of two matches wins. A corvel_installer line in the boot parameters
  // rules out a stick only when it starts at the first column.
  const struct {
    bool boots_from_disks;
    std::string_view bootparams;
    std::string_view mnttab;
    std::optional<std::string> stick;
  } cases[] = {
      {true, "", "/dev/dsk/c1t0d0p0\t/mnt/usbkey\tpcfs\trw\t0\n", "c1t0d0"},
      {true, "", "/dev/dsk/c1t0d0s2\t/mnt/usbkey\tpcfs\n", "c1t0d0"},
      {true, "", "/dev/dsk/c1t0d0p0:1\t/mnt/usbkey\tpcfs\n", std::nullopt},
      {true, "", "/dev/dsk/c1t0d0p0\t/mnt/usbkey\thsfs\n", std::nullopt},
      {true, "", "/dev/dsk/c1t0d0p0\t/mnt/other\tpcfs\n", std::nullopt},
      {true, "", "/dev/dsk/c2t0d0p1 /mnt/usbkey pcfs\n/dev/dsk/c1t0d0p1 /mnt/usbkey pcfs\n",
       "c2t0d0"},
      {false, "", "/dev/dsk/c1t0d0p0\t/mnt/usbkey\tpcfs\n", std::nullopt},
      {true, "corvel_installer=\n", "/dev/dsk/c1t0d0p0\t/mnt/usbkey\tpcfs\n", std::nullopt},
      {true, " corvel_installer=1\n", "/dev/dsk/c1t0d0p0\t/mnt/usbkey\tpcfs\n", "c1t0d0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stick_to_remove(c.boots_from_disks, c.bootparams, c.mnttab, "/mnt/usbkey"), c.stick)
        << c.mnttab;
}

// Reading from 0 returns the log from its start, so the tests can compare whole sequences of
// lines.
std::vector<std::string> lines_of(const EventLog& log) {
  std::vector<std::string> lines;
  for (const auto& event : log.since(0).events) lines.push_back(event.line);
  return lines;
}

TEST(Detach, WaitsUntilTheMediumIsGoneEnterIsPressedOrTheMarkerExists) {
  auto dir = TempDir::create().value();
  const Path marker = dir.path() / "media-detached";
  // These three lines open each wait that does not end at the first look, in this order.
  const std::vector<std::string> instruction = {
      "Remove the USB stick to continue. The machine restarts from its disks once it is removed.",
      "If it cannot be removed, press Enter here to continue anyway.",
      "Or, from a shell on this machine: touch " + marker.string()};

  {  // Gone at once: not a word.
    Console console;
    EventLog log(std::nullopt);
    ManualClock clock;
    wait_until_gone(console, log, USB_STICK, marker, seconds(5), [] { return false; }, clock);
    EXPECT_TRUE(lines_of(log).empty());
  }
  {  // Pulled during the third interval, after one failed look warned once.
    Console console;
    EventLog log(std::nullopt);
    ManualClock clock;
    int looks = 0;
    // The looks fall at 0, 5, 10 and 15 seconds: attached, failed, failed, gone. A failed look
    // counts as still attached, so the wait goes on for three intervals.
    const Check check = [&]() -> Result<bool> {
      ++looks;
      if (looks == 2 || looks == 3) return fail("disklist: no such program");
      return looks < 4;
    };
    wait_until_gone(console, log, USB_STICK, marker, seconds(5), check, clock);
    auto expected = instruction;
    // The warning comes right after the instruction, and only once although two looks failed.
    expected.insert(expected.begin() + 3,
                    "warning: cannot tell whether the USB stick is attached (disklist: no such "
                    "program); waiting as if it is.");
    expected.push_back("The USB stick is removed; continuing.");
    EXPECT_EQ(lines_of(log), expected);
    EXPECT_EQ(clock.monotonic(), seconds(15));
  }
  {  // Enter typed before the instruction is thrown away; one typed during a look continues
     // before the next interval has passed.
    Console console(/*has_reader=*/true);
    console.line_typed();
    EventLog log(std::nullopt);
    ManualClock clock;
    int looks = 0;
    wait_until_gone(
        console, log, READ_ONLY_MEDIUM, marker, seconds(5),
        [&]() -> Result<bool> {
          // The second look happens at 5 seconds. Enter pressed during it ends the wait at once,
          // so the clock must still read 5 and not 10.
          if (++looks == 2) console.line_typed();
          return true;
        },
        clock);
    const auto lines = lines_of(log);
    // Three lines of instruction and one closing line; a fifth would mean that the early Enter or
    // a warning left a trace.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "Detach the install media to continue. The machine restarts from its disks once it "
              "is gone.");
    EXPECT_EQ(lines[3],
              "Continuing at the operator's request. The install media may still be attached: the "
              "machine must not boot from it, or the installer starts over.");
    EXPECT_EQ(clock.monotonic(), seconds(5));
  }
  {  // A marker that is there already ends the wait after the first interval.
    // The marker stays on disk from here on, so this block must remain the last: the waits above
    // use the same path and would end early.
    write_atomic(marker, "").value();
    Console console(/*has_reader=*/true);
    // The console can no longer deliver Enter, so that warning comes before the instruction and
    // makes five lines in all.
    console.input_ended("Input/output error");
    EventLog log(std::nullopt);
    ManualClock clock;
    wait_until_gone(console, log, USB_STICK, marker, seconds(5), [] { return true; }, clock);
    const auto lines = lines_of(log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "warning: cannot read the console (Input/output error); Enter does not continue.");
    EXPECT_EQ(lines[4], "Continuing because " + marker.string() +
                            " exists. The USB stick may still be attached: the machine must not "
                            "boot from it, or the installer starts over.");
    EXPECT_EQ(clock.monotonic(), seconds(5));
  }
}

}  // namespace
}  // namespace corvel::setupd::detach
