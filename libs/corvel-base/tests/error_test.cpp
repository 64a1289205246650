/*
 * Checks how an error reads and is searched once phrases or typed causes are put over it, and how
 * a log filter chooses the level for a target.
 */
#include <gtest/gtest.h>

#include "corvel-base/log.hpp"
#include "corvel-base/result.hpp"

namespace corvel {
namespace {

Result<std::string> load(Result<std::string> file) {
  // On failure TRY leaves `load` with the error, so the "!" is added to a value only.
  return TRY(std::move(file).context("read {}", "a.json").context("load config")) + "!";
}

TEST(Error, KeepsItsCauseUnderContext) {
  EXPECT_EQ(load("text").value(), "text!");

  const Error error = load(Error::of(OsError{ENOENT})).error();
  EXPECT_EQ(error.message(), "load config");
  EXPECT_EQ(error.joined(), "load config: read a.json: No such file or directory (os error 2)");
  EXPECT_EQ(error.report(),
            "load config\n\nCaused by:\n    0: read a.json\n"
            "    1: No such file or directory (os error 2)");
  EXPECT_TRUE(is_os_error(error, ENOENT));
  // The OsError lies below two phrases: is_os_error finds it there, cause does not.
  EXPECT_EQ(error.cause<OsError>(), nullptr);
}

TEST(Error, AWrappingCauseReadsAsItsMessageOverWhatIsBelow) {
  struct Refused {
    std::string message() const { return "refused"; }
  };
  const Error error = Error::of(OsError{ENOENT}).wrapped_in(Refused{});
  EXPECT_EQ(error.joined(), "refused: No such file or directory (os error 2)");
  EXPECT_NE(error.cause<Refused>(), nullptr);
  EXPECT_TRUE(is_os_error(error, ENOENT));
}

TEST(LogFilter, TheLongestPrefixDecides) {
  // `host_resources::zfs` matches both `host` and the longer `host_resources`, so info holds;
  // `host_facts` matches only `host` and is off; `session` falls to the bare `warn`.
  const auto filter = LogFilter::parse("host=off,warn,host_resources=info").value();
  EXPECT_TRUE(filter.allows("host_resources::zfs", LogLevel::Info));
  EXPECT_FALSE(filter.allows("host_facts", LogLevel::Error));
  EXPECT_TRUE(filter.allows("session", LogLevel::Warn));
  EXPECT_FALSE(filter.allows("session", LogLevel::Info));
  EXPECT_FALSE(LogFilter::parse("session=loud"));
}

}  // namespace
}  // namespace corvel
