/*
 * Builds one health record per disk by joining the output of diskinfo, two iostat runs and, where
 * it is installed, smartctl. diskinfo decides which disks exist; the other sources only add to
 * those rows, matched by device name. Each parser is a plain function from text to rows that skips
 * what it can't read, so a tool that fails leaves fields absent instead of failing the collection.
 * `DiskTool::run` is the single place where the tools are started.
 */
#include "corveld-cn-platform/vesprix/disks.hpp"

#include <algorithm>
#include <filesystem>

#include "corvel-base/number.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {
namespace {

// In order of preference: the first that exists is used.
constexpr std::string_view SMARTCTL_PLACES[] = {"/opt/tools/sbin/smartctl",
                                                "/opt/local/sbin/smartctl", "/usr/sbin/smartctl"};

constexpr std::string_view RATES_TITLE = "extended device statistics";

std::optional<std::string> text_or_absent(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

/// The text after the first `key`, up to its next occurrence or the end of the line.
std::optional<std::string_view> after(std::string_view line, std::string_view key) {
  const size_t found = line.find(key);
  if (found == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(found + key.size());
  // When the key does not occur again, `find` gives npos and the rest of the line is kept.
  return rest.substr(0, rest.find(key));
}

std::optional<std::string_view> first_token(std::string_view text) {
  const auto tokens = split_whitespace(text);
  if (tokens.empty()) return std::nullopt;
  return tokens.front();
}

// A token that is no number counts as 0, so one odd column does not cost the device its other
// rates.
double rate(std::string_view token) {
  const auto number = parse_double(token);
  return number ? *number : 0;
}

/// A non-negative JSON integer written without fraction or exponent.
std::optional<uint64_t> count_at(const record::Value& value) {
  if (!value.is_integer()) return std::nullopt;
  return value.as_u64();
}

// Walks nested members and returns a reference, not a copy, so `document` must outlive the result.
const record::Value& at(const record::Value& document,
                        std::initializer_list<std::string_view> path) {
  const record::Value* value = &document;
  for (const auto key : path) value = &(*value)[key];
  return *value;
}

std::optional<Path> found_smartctl() {
  for (const auto place : SMARTCTL_PLACES) {
    std::error_code ignored;
    // The overload with an error code does not throw for a place that cannot be examined; such a
    // place counts as missing.
    if (std::filesystem::exists(std::filesystem::path(place), ignored)) return Path(place);
  }
  return std::nullopt;
}

}  // namespace

CORVEL_RECORD(DiskHealth, FIELD(device), FIELD(vendor), FIELD(product), FIELD(serial),
              FIELD(size_bytes), FIELD(ssd), FIELD(slot), FIELD(pool), FIELD(vdev), FIELD(smart),
              FIELD(temp_c), FIELD(wear_pct), FIELD(reallocated), FIELD(power_on_hours),
              FIELD(soft_errors), FIELD(hard_errors), FIELD(transport_errors), FIELD(pfa),
              FIELD(busy_pct), FIELD(svc_t_ms), FIELD(read_ops), FIELD(write_ops), FIELD(read_kbps),
              FIELD(write_kbps));

// For `Soft Errors: 3 Hard Errors: 1` and the key "Soft Errors:" this reads 3. The token must be a
// plain unsigned number as a whole, otherwise the field is absent.
std::optional<uint64_t> field_after(std::string_view line, std::string_view key) {
  const auto rest = after(line, key);
  if (!rest) return std::nullopt;
  const auto token = first_token(*rest);
  return token ? read_unsigned(*token) : std::nullopt;
}

std::vector<InvRow> parse_diskinfo(std::string_view text) {
  std::vector<InvRow> rows;
  for (const auto line : lines(text)) {
    // Splitting on tabs alone keeps the spaces inside a product name. The sixth column is not
    // used, but it counts towards the seven a row must have.
    const auto columns = split(line, "\t");
    if (columns.size() < 7) continue;
    const auto device = trim(columns[1]);
    if (device.empty()) continue;
    const auto ssd = trim(columns[6]);
    rows.push_back({
        .device = std::string(device),
        .vendor = text_or_absent(trim(columns[2])),
        .product = text_or_absent(trim(columns[3])),
        .size_bytes = read_unsigned(trim(columns[4])),
        .nvme = equals_ignoring_ascii_case(trim(columns[0]), "nvme"),
        .ssd = ssd == "yes"  ? std::optional(true)
               : ssd == "no" ? std::optional(false)
                             : std::nullopt,
    });
  }
  return rows;
}

std::unordered_map<std::string, EnRow> parse_iostat_en(std::string_view text) {
  std::unordered_map<std::string, EnRow> blocks;
  // The block being filled. It enters the map only when the next header or the end of the text
  // closes it.
  std::optional<std::pair<std::string, EnRow>> open;
  const auto close = [&] {
    // If a device turns up twice, its later block replaces the earlier one whole.
    if (open) blocks.insert_or_assign(std::move(open->first), std::move(open->second));
    // Moving out of the optional's content leaves it engaged, so it has to be emptied explicitly.
    open.reset();
  };

  for (const auto line : lines(text)) {
    // A header is an unindented line with the soft error count. As its first character is not
    // blank, it has a first token, which the dereference below relies on.
    const bool header = !line.empty() && trim_start(line).size() == line.size() &&
                        line.find("Soft Errors:") != std::string_view::npos;
    if (header) {
      close();
      open.emplace(std::string(*first_token(line)),
                   EnRow{.soft_errors = field_after(line, "Soft Errors:"),
                         .hard_errors = field_after(line, "Hard Errors:"),
                         .transport_errors = field_after(line, "Transport Errors:")});
      continue;
    }
    // Lines before the first header belong to no device.
    if (!open) continue;
    EnRow& row = open->second;
    if (const auto serial = after(line, "Serial No:")) {
      if (const auto token = first_token(trim(*serial))) row.serial = std::string(*token);
    }
    if (auto product = after(line, "Product:")) {
      // Product names may contain spaces, so the name runs up to "Revision:" and not just to the
      // next blank: `Product: ABC 123 Revision: 4` gives "ABC 123".
      const auto product_text = trim(product->substr(0, product->find("Revision:")));
      if (!product_text.empty()) row.product = std::string(product_text);
    }
    // Assigned only when a number was read, so the block's other lines don't erase it.
    if (const auto pfa = field_after(line, "Predictive Failure Analysis:")) row.pfa = pfa;
  }
  // No header follows the last block, so without this call the last disk would be lost.
  close();
  return blocks;
}

std::unordered_map<std::string, XnRow> parse_iostat_xn_last(std::string_view text) {
  // iostat's first report averages since boot, so only what follows the last title is current.
  // Without a title the whole text is read, and later rows replace earlier ones.
  if (const size_t title = text.rfind(RATES_TITLE); title != std::string_view::npos) {
    text.remove_prefix(title + RATES_TITLE.size());
  }
  std::unordered_map<std::string, XnRow> rates;
  for (const auto line : lines(text)) {
    const auto tokens = split_whitespace(line);
    // A data row has eleven columns with the device last; the column heading has as many and is
    // told apart by its first word. From `1.0 2.0 8.0 16.0 0.0 0.1 0.0 5.5 0 3 c1t0d0` come 1 read
    // and 2 writes a second, a service time of 5.5 ms and 3 percent busy.
    if (tokens.size() != 11 || tokens[0] == "r/s") continue;
    rates.insert_or_assign(std::string(tokens[10]), XnRow{.read_ops = rate(tokens[0]),
                                                          .write_ops = rate(tokens[1]),
                                                          .read_kbps = rate(tokens[2]),
                                                          .write_kbps = rate(tokens[3]),
                                                          .svc_t_ms = rate(tokens[7]),
                                                          .busy_pct = rate(tokens[9])});
  }
  return rates;
}

std::optional<SmartRow> parse_smartctl_json(std::string_view text) {
  const auto parsed = record::from_json(text);
  if (!parsed) return std::nullopt;
  const record::Value& report = *parsed;

  SmartRow row;
  // A report without a verdict leaves `smart` absent, which is distinct from "FAILING".
  if (const auto passed = at(report, {"smart_status", "passed"}).as_bool()) {
    row.smart = *passed ? "PASSED" : "FAILING";
  }
  row.temp_c = count_at(at(report, {"temperature", "current"}));
  row.power_on_hours = count_at(at(report, {"power_on_time", "hours"}));
  // The NVMe figure is read first and already states wear; the ATA attributes below are used only
  // if it is missing.
  row.wear_pct = at(report, {"nvme_smart_health_information_log", "percentage_used"}).as_double();

  if (const auto* table = at(report, {"ata_smart_attributes", "table"}).as_array()) {
    for (const auto& attribute : *table) {
      const auto name = attribute["name"].as_string();
      if (!name) continue;
      if (*name == "Reallocated_Sector_Ct") {
        // Takes the raw count of sectors, whereas the wear attributes below use the normalised
        // value.
        row.reallocated = count_at(at(attribute, {"raw", "value"}));
      } else if ((*name == "SSD_Life_Left" || *name == "Wear_Leveling_Count" ||
                  *name == "Media_Wearout_Indicator") &&
                 !row.wear_pct) {
        // These attributes count down from 100 as the disk wears, so a value of 97 gives 3
        // percent. Values above 100 would turn negative and are held at 0. The first of them with
        // a numeric value wins, since `wear_pct` is then set.
        if (const auto value = attribute["value"].as_double()) {
          row.wear_pct = std::clamp(100 - *value, 0.0, 100.0);
        }
      }
    }
  }
  return row;
}

// smartctl is looked for once here, so one installed later is not noticed by this object.
DiskTool::DiskTool() : smartctl_(found_smartctl()) {}

// Absent means the tool could not be started or was stopped at its time or output bound. The exit
// status is not examined: smartctl uses bits of it to flag disk trouble even when its report is
// complete.
std::optional<std::string> DiskTool::run(const Path& program,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  // A failing disk can keep smartctl waiting on its answers for a while (`tool_limit`).
  auto spec = tool_spec(std::move(argv));
  spec.inherit_stdin = true;
  const auto ran = run_tool(spec);
  // What a tool stopped at a bound had printed is part of an answer, not a shorter one.
  if (!ran || ran->timed_out || ran->overflowed) return std::nullopt;
  return from_utf8_lossy(ran->out);
}

std::vector<DiskHealth> DiskTool::collect() const {
  // If diskinfo gives nothing, the empty text yields no rows and so no disks, whatever the other
  // tools report.
  const auto inventory = parse_diskinfo(run(diskinfo_, {"-Hp"}).value_or(""));
  const auto errors = parse_iostat_en(run(iostat_, {"-En"}).value_or(""));
  // Two reports one second apart: the second holds the current rates, and it is the one the parser
  // keeps.
  const auto rates = parse_iostat_xn_last(run(iostat_, {"-xn", "1", "2"}).value_or(""));

  std::vector<DiskHealth> disks;
  for (const auto& row : inventory) {
    DiskHealth disk{.device = row.device,
                    .vendor = row.vendor,
                    .product = row.product,
                    .size_bytes = row.size_bytes,
                    .ssd = row.ssd};
    if (const auto found = errors.find(row.device); found != errors.end()) {
      const EnRow& en = found->second;
      disk.serial = en.serial;
      disk.soft_errors = en.soft_errors;
      disk.hard_errors = en.hard_errors;
      disk.transport_errors = en.transport_errors;
      disk.pfa = en.pfa;
      // The product from diskinfo takes precedence; the one from iostat only fills a gap.
      if (!disk.product) disk.product = en.product;
    }
    if (const auto found = rates.find(row.device); found != rates.end()) {
      const XnRow& xn = found->second;
      disk.read_ops = xn.read_ops;
      disk.write_ops = xn.write_ops;
      disk.read_kbps = xn.read_kbps;
      disk.write_kbps = xn.write_kbps;
      disk.svc_t_ms = xn.svc_t_ms;
      disk.busy_pct = xn.busy_pct;
    }
    // Runs once per disk, one after another, so slow disks add up: each run may take up to
    // smartctl's own limit.
    if (smartctl_) {
      const auto report = run(*smartctl_, {"-d", row.nvme ? "nvme" : "sat", "-j", "-a",
                                           fmt::format("/dev/rdsk/{}", row.device)});
      // A failed run becomes empty text, which is not valid JSON, so the disk keeps its SMART
      // fields absent.
      if (const auto smart = parse_smartctl_json(report.value_or(""))) {
        disk.temp_c = smart->temp_c;
        disk.wear_pct = smart->wear_pct;
        disk.reallocated = smart->reallocated;
        disk.power_on_hours = smart->power_on_hours;
        disk.smart = smart->smart;
      }
    }
    disks.push_back(std::move(disk));
  }
  // Sorted by name as text, so c10 comes before c2. Rows with the same device name keep their
  // diskinfo order.
  std::ranges::stable_sort(disks, {}, &DiskHealth::device);
  return disks;
}

}  // namespace corvel::cn_platform
