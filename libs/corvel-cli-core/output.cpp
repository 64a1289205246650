/*
 * Declares the shared output flags, settles which format they ask for, and prints records as JSON
 * or YAML. `OutputArgs::format` is where contradictions are caught, and `is_table`, `check_show`
 * and `emit` all go through it. Table output is not produced here: `emit` answers false and leaves
 * it to the caller. Structured output ends in `emit_value`, which serializes the value and hands
 * it to `print_raw`.
 */
#include "corvel-cli-core/output.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/yaml.hpp"

namespace corvel::cli {

CORVEL_ENUM(
    OutputFormat, MEMBER(Table, "table").doc("Human-readable table. The default everywhere"),
    MEMBER(Json, "json").doc("Pretty JSON of the raw records: the stable interface for scripts"),
    MEMBER(Yaml, "yaml").doc("YAML of the raw records"));

void OutputArgs::declare(args::Args& a) {
  a.heading("Output");
  a.add(json, "-j, --json", "Emit JSON instead of a table. Same as `--format json`").global();
  a.add(format_flag, "--format <FORMAT>", "Output format. `-j` is shorthand for `--format json`")
      .global();
  a.add(output, "-o, --output <COLS>",
        "Columns to show, comma separated. A dotted path such as `sysinfo.hostname` reads a field "
        "of the raw record. Table only")
      .global();
  a.add(long_, "-l, --long", "Show the resource's wider column set. Ignored with `-o`").global();
  a.add(sort, "-s, --sort <COLS>",
        "Sort by these columns, comma separated. A leading `-` reverses that column. Applies to "
        "tables and JSON alike")
      .global();
  a.add(no_headers, "-H, --no-headers", "Omit the header row").global();
  a.add(limit, "--limit <N>", "Stop after this many rows").global();
}

Result<OutputFormat> OutputArgs::format() const {
  // An explicit `--format` wins over `-j` here, which makes the next check possible: `-j --format
  // json` passes, `-j --format yaml` is refused.
  const auto chosen = format_flag.value_or(json ? OutputFormat::Json : OutputFormat::Table);
  if (json && chosen != OutputFormat::Json)
    return usage_error("-j means --format json; pass one or the other");
  // The table returns early because `-o` and `-H` are valid for it; the checks below concern JSON
  // and YAML only.
  if (chosen == OutputFormat::Table) return chosen;

  if (output) return usage_error("-o selects table columns; with --json or --format use jq");
  if (no_headers)
    return usage_error("-H omits the table header; it has no meaning with --json or --format");
  return chosen;
}

Result<bool> OutputArgs::is_table() const {
  return TRY(format()) == OutputFormat::Table;
}

Result<> OutputArgs::check_show() const {
  // Run for its error alone, so contradictory format flags are reported before the flags that do
  // not suit a single record.
  TRY(format());

  // Gathers all offending flags into one message, such as "-s, --limit". `-o` is not among them,
  // so a show may still choose its columns.
  std::vector<std::string_view> given;
  if (sort) given.push_back("-s");
  if (long_) given.push_back("-l");
  if (no_headers) given.push_back("-H");
  if (limit) given.push_back("--limit");
  if (given.empty()) return {};
  return usage_error("{} has no meaning on a show, which prints one record", join(given, ", "));
}

Result<bool> emit(const OutputArgs& output, record::AnyRef value) {
  const auto format = TRY(output.format());
  if (format == OutputFormat::Table) return false;

  TRY(emit_value(format, value));
  return true;
}

Result<> emit_document(const OutputArgs& output, record::AnyRef value) {
  // False means the flags chose the table and nothing was printed yet, so the JSON below cannot
  // come out twice.
  if (TRY(emit(output, value))) return {};
  return emit_value(OutputFormat::Json, value);
}

Result<> emit_value(OutputFormat format, record::AnyRef value) {
  if (format == OutputFormat::Table) return fail("table is not a structured format");

  // The line feed is added to JSON only; the YAML text is printed as the serializer returns it.
  print_raw(format == OutputFormat::Json ? record::to_json_pretty(value) + '\n'
                                         : TRY(record::to_yaml(value).context("serialize yaml")));
  return {};
}

}  // namespace corvel::cli
