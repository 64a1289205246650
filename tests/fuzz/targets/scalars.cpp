// The parsers of short texts: sizes, times, zones, addresses, URLs and disks. Each gets the whole
// input.

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-cli-core/byte_size.hpp"
#include "corvel-cli-core/disk_spec.hpp"
#include "corvel-http/percent.hpp"
#include "corvel-http/url.hpp"
#include "corveladm/commands/metering/billing/input.hpp"
#include "corveladm/commands/metering/timezone.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

// Compares values and not texts, so an input may be spelled differently from its printed form. A
// printed text that fails to parse compares unequal, and so breaks the promise too.
template <class T>
void require_reads_back(const T& value) {
  const auto text = value.to_string();
  require(T::parse(text).ok() == value, "what is printed reads back equal", text);
  require_printable(text);
}

// Tries each type in turn on the whole input. A refusal is a normal result and ends only that
// type's check.
template <class... T>
void try_as(std::string_view input) {
  const auto check = [](const auto& parsed) {
    if (parsed) require_reads_back(*parsed);
  };
  (check(T::parse(input)), ...);
}

void try_block(std::string_view input) {
  const auto block = Cidr::parse(input);
  if (!block) return;

  for (const auto address : {block->network(), block->address, block->last()}) {
    require(block->contains(address), "a block holds its own addresses", input);
  }
}

/// A URL and, as in a redirect, a reference on a second line.
Result<> try_url(std::string_view input) {
  // Without a line feed the whole input is the base, and the reference is a bare fragment.
  const auto [base, reference] = split_once(input, "\n").value_or(Halves{input, "#"});
  const auto url = TRY(http::Url::parse(base));

  // If the reference cannot be joined, the base is simply checked twice.
  for (const auto& each : {url, url.join(reference).value_or(url)}) {
    require_reads_back(each);
    // The parse can be dereferenced because the line before has just proved that it succeeds. A
    // changed host would send a request to another server.
    require(http::Url::parse(each.to_string())->host() == each.host(), "the host stays", input);
  }
  return {};
}

/// A --timezone and, on a second line, a local time that is read in that zone.
void try_zone(std::string_view input) {
  using namespace corveladm::commands::metering;
  // Without a line feed the same text serves as both zone and time.
  const auto [name, reading] = split_once(input, "\n").value_or(Halves{input, input});
  if (const auto time = parse_loose_time(reading)) {
    require(parse_loose_time(time->to_display()).ok() == *time, "a pasted time reads back",
            reading);
  }

  const auto zone = DisplayTimezone::parse(name);
  if (!zone) return;
  // The label is what a user sees, so it must be accepted as a name and lead to the same label.
  const auto again = DisplayTimezone::parse(zone->label());
  require(again && again->label() == zone->label(), "a zone's label reads back", name);

  const auto local = Time::parse(reading);
  if (!local || local->subsec_nanos() >= 1'000'000'000) return;
  // A local time need not have an instant, as in an hour that a clock change skips, and then
  // nothing is compared. The format includes the fraction, so a lost one shows.
  if (const auto instant = zone->from_local(*local)) {
    constexpr std::string_view CIVIL = "%Y-%m-%dT%H:%M:%S%f";
    require(zone->local_format(*instant, CIVIL) == local->format(CIVIL),
            "a local time shows as it was typed", input);
  }
}

void try_escapes(std::string_view input) {
  require(http::percent_decode(http::encode_path_segment(input)) == input, "escapes undo", input);
  // The result is dropped: the call only has to survive any input.
  http::form_parse(input);
  // Both must make any bytes printable, and require() relies on quote() for its own message.
  require_printable(scrub(input));
  require_printable(quote(input));
}

}  // namespace

void try_input(std::string_view input) {
  try_as<Date, Time, Uuid, IpAddr, Cidr, MacAddr>(input);
  try_block(input);
  try_url(input).ignore();
  try_zone(input);
  try_escapes(input);

  // These are run only to show crashes and misuse of memory or arithmetic. Refusing the input is
  // allowed, so the results are ignored.
  parse_double(input).ignore();
  cli::parse_bytes(input).ignore();
  cli::parse_disk(input).ignore();
  cli::parse_data_disk(input).ignore();
}

}  // namespace corvel::fuzz
