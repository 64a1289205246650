/*
 * Ties each limit dimension to its flag, its parser and its fields in the plan and patch types,
 * through the single table ROWS. Declaring flags, copying given values, rendering pairs and
 * printing tables all loop over that table, so they agree on which dimensions exist and in what
 * order. MutationFlags adds `--unset` on top of LimitFlags and checks the two against each other
 * before a mutation is built.
 */
#include "corveladm/commands/tenancy/limits/dimensions.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/byte_size.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/error.hpp"

namespace corveladm::limits {
namespace {

using admin::Dimension;
using admin::Limit;
using admin::Limits;
using admin::LimitsPatch;

constexpr std::string_view UNLIMITED = "unlimited";

// "unlimited" in any ASCII case becomes its own variant and not a very large number, so 0 stays an
// ordinary count.
Result<Limit> parse_count(std::string_view text) {
  if (equals_ignoring_ascii_case(text, UNLIMITED)) return Limit::Unlimited{};
  if (auto count = parse_int<uint64_t>(text)) return Limit::Count{*count};
  return fail("{} is not a number or \"unlimited\"", quote(text));
}

Result<Limit> parse_size(std::string_view text) {
  if (equals_ignoring_ascii_case(text, UNLIMITED)) return Limit::Unlimited{};
  return Limit::Count{TRY(parse_bytes(text))};
}

// The members are filled by position, so a row that gives help text must also name its parser, as
// the size rows do. A row that stops after the flag gets parse_count and empty help.
struct Row {
  Dimension dimension;
  Limit Limits::* in_plan;
  std::optional<Limit> LimitsPatch::* in_patch;
  std::string_view flag;
  Result<Limit> (*parse)(std::string_view text) = parse_count;
  std::string_view help;
};

using enum Dimension;

// A dimension without a row here gets no flag and is left out of copies, pairs and tables, with no
// error to say so. The order of rows is the order of output.
constexpr Row ROWS[] = {
    {Projects, &Limits::projects, &LimitsPatch::projects, "projects"},
    {Instances, &Limits::instances, &LimitsPatch::instances, "instances"},
    {Vcpus, &Limits::vcpus, &LimitsPatch::vcpus, "vcpus"},
    {MemoryBytes, &Limits::memory_bytes, &LimitsPatch::memory_bytes, "memory", parse_size,
     "Memory, such as `8G`, or `unlimited`"},
    {DiskBytes, &Limits::disk_bytes, &LimitsPatch::disk_bytes, "disk", parse_size,
     "Boot and data disks, such as `200G`, or `unlimited`"},
    {NatGateways, &Limits::nat_gateways, &LimitsPatch::nat_gateways, "nat-gateways"},
    {LoadBalancers, &Limits::load_balancers, &LimitsPatch::load_balancers, "load-balancers"},
    {Filesystems, &Limits::filesystems, &LimitsPatch::filesystems, "filesystems"},
    {FilesystemBytes, &Limits::filesystem_bytes, &LimitsPatch::filesystem_bytes, "filesystem-bytes",
     parse_size, "Filesystem storage, such as `10T`, or `unlimited`"},
    {ExternalIps, &Limits::external_ips, &LimitsPatch::external_ips, "external-ips"},
    {Sandboxes, &Limits::sandboxes, &LimitsPatch::sandboxes, "sandboxes"},
    {SshRelays, &Limits::ssh_relays, &LimitsPatch::ssh_relays, "ssh-relays"},
};

/// A dimension goes by its flag, or by its wire name in either case and with either dash.
Result<Dimension> parse_dimension(std::string_view text) {
  // "NAT-Gateways" becomes "nat_gateways" for the wire name test. The flag test uses the text as
  // typed, so "memory" matches its flag but "Memory" does not.
  const auto as_wire_name = ascii_lower(replace_all(text, "-", "_"));
  for (const auto& row : ROWS) {
    if (text == row.flag || as_wire_name == record::wire_name(row.dimension)) return row.dimension;
  }
  return fail("{} is not a dimension; expected one of {}", quote(text),
              join(record::wire_names<Dimension>(), ", "));
}

// An explicit "unlimited" counts as a limit here, since the test is whether the patch holds a
// value. A dimension with no row yields false.
bool has_limit(const LimitsPatch& patch, Dimension dimension) {
  for (const auto& row : ROWS) {
    if (row.dimension == dimension) return (patch.*row.in_patch).has_value();
  }
  return false;
}

}  // namespace

void LimitFlags::declare(Args& a) {
  for (const auto& row : ROWS) {
    // The flag "nat-gateways" gives the form "--nat-gateways <NAT_GATEWAYS>".
    const auto form =
        fmt::format("--{} <{}>", row.flag, ascii_upper(replace_all(row.flag, "-", "_")));
    // Whoever writes -1 for "no limit" is told the word for it, not that a value is missing.
    a.add(given.*row.in_patch, form, row.help, row.parse).allow_hyphen_values();
  }
}

// Flags that were not given leave the plan's value alone, so this lays changes over an existing
// plan and does not reset it.
void LimitFlags::apply_to(Limits& plan) const {
  for (const auto& row : ROWS) {
    if (const auto& limit = given.*row.in_patch) plan.*row.in_plan = *limit;
  }
}

// The same overlay onto a patch: values already in it survive unless a flag names the same
// dimension.
void LimitFlags::apply_to(LimitsPatch& patch) const {
  for (const auto& row : ROWS) {
    if (const auto& limit = given.*row.in_patch) patch.*row.in_patch = limit;
  }
}

void MutationFlags::declare(Args& a, std::string_view unset_help) {
  a.flatten(set);
  a.add(unset, "--unset <DIMENSION>", unset_help, parse_dimension);
}

Result<admin::LimitsMutation> MutationFlags::mutation() const {
  if (set.is_empty() && unset.empty())
    return fail("name at least one limit to set, such as --instances 4, or one to --unset");

  // `--instances 4 --unset vcpus` passes, while `--instances 4 --unset instances` is refused,
  // since one request cannot ask for both.
  for (auto dimension : unset) {
    if (has_limit(set.given, dimension))
      return fail("{} is both set and unset; pick one", dimension);
  }
  return admin::LimitsMutation{.set = set.given, .unset = unset};
}

// A 404 is read this way only when nothing was being set. As mutation() refuses a call with
// neither part, an empty `set` then means the request did nothing but unset.
bool MutationFlags::found_nothing_to_unset(const Error& refusal) const {
  return set.is_empty() && client::error_status(refusal) == 404;
}

// Each row's field is filled, so a plan turned into a patch shows a value, never "-", in
// print_table.
LimitsPatch as_patch(const Limits& plan) {
  LimitsPatch patch;
  for (const auto& row : ROWS) patch.*row.in_patch = plan.*row.in_plan;
  return patch;
}

// Sizes come out as plain byte counts, so a limit typed as `8G` is not shown in that form again.
std::string render(const Limit& limit) {
  const auto* count = limit.get_if<Limit::Count>();
  return count ? std::to_string(count->value) : std::string(UNLIMITED);
}

// Dimensions the patch does not hold are skipped. Instances at 4 and unlimited vcpus give two
// pairs joined by a space, and an empty patch gives an empty string.
std::string render_pairs(const LimitsPatch& limits) {
  std::vector<std::string> pairs;
  for (const auto& row : ROWS) {
    if (const auto& limit = limits.*row.in_patch)
      pairs.push_back(fmt::format("{}={}", row.dimension, render(*limit)));
  }
  return join(pairs, " ");
}

void print_table(std::string_view title, std::initializer_list<LimitsColumn> columns) {
  const auto print_row = [&](std::string_view label, auto cell_of) {
    // Each cell is a space plus 16 right-aligned characters, after a label area of 2 + 18. Two
    // columns make a line of 20 + 2 * 17 = 54 characters. A longer value is not cut, and pushes
    // the rest of its line to the right.
    const auto padded = [&](const auto& column) { return fmt::format(" {:>16}", cell_of(column)); };
    println("  {:<18}{}", label, join(columns, "", padded));
  };

  println("{}", title);
  print_row("dimension", [](const LimitsColumn& column) { return column.heading; });
  for (const auto& row : ROWS) {
    print_row(record::wire_name(row.dimension), [&](const LimitsColumn& column) {
      // "-" marks a dimension this column says nothing about, which differs from one it holds as
      // "unlimited".
      const auto& limit = column.limits.*row.in_patch;
      return limit ? render(*limit) : "-";
    });
  }
}

}  // namespace corveladm::limits
