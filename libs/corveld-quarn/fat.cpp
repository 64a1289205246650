/*
 * Builds a FAT16 volume inside a caller's byte string. `format` sizes the allocation table, writes
 * the boot sector and returns a writer; `create_file` then puts a file's bytes into consecutive
 * clusters and its entries into the fixed-size root directory, both directly in the image. The
 * allocation table grows in memory in `fat_` and reaches the image only through `close`, which
 * therefore has to follow the last `create_file`. The writer works on the string itself, which
 * must outlive it and keep its size.
 */
#include "corveld-quarn/fat.hpp"

#include <algorithm>
#include <vector>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::quarn {
namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t ENTRY = 32;
constexpr uint32_t RESERVED_SECTORS = 1;
constexpr uint32_t FAT_COUNT = 2;
// The root directory has to fill whole sectors: 512 entries of 32 bytes are 16384 bytes, exactly
// 32 sectors.
constexpr uint32_t ROOT_ENTRIES = 512;
constexpr uint8_t MEDIA = 0xF8;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr uint8_t ATTR_LONG_NAME = 0x0F;
constexpr size_t LONG_NAME_CHARS = 13;
// A FAT16 volume has at least 4085 clusters and at most 65524.
constexpr uint32_t MIN_CLUSTERS = 4085;
constexpr uint32_t MAX_CLUSTERS = 65524;

// Stores the low byte first, as FAT requires, whatever the byte order of the host.
void put16(std::string& out, size_t at, uint16_t value) {
  out[at] = static_cast<char>(value & 0xff);
  out[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& out, size_t at, uint32_t value) {
  put16(out, at, static_cast<uint16_t>(value & 0xffff));
  put16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

// Seven bits of years since 1980, four of month and five of day, so only the years 1980 to 2107
// fit.
uint16_t fat_date(const FatTimestamp& t) {
  return static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

uint16_t fat_time(const FatTimestamp& t) {
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

/// A directory entry of 8.3 name `name11`.
std::string short_entry(std::string_view name11, uint8_t attributes, const FatTimestamp& clock,
                        uint16_t cluster, uint32_t size) {
  // `name11` must be exactly 11 bytes, padded with blanks. Any other length would resize the entry
  // and shift the fields behind the name.
  std::string entry(ENTRY, '\0');
  entry.replace(0, 11, name11);
  entry[11] = static_cast<char>(attributes);
  // `fat_time` counts in steps of two seconds; the odd second goes here in hundredths. Second 37
  // is stored as 18 steps plus 100.
  entry[13] = static_cast<char>((clock.second % 2) * 100);
  put16(entry, 14, fat_time(clock));
  put16(entry, 16, fat_date(clock));
  put16(entry, 18, fat_date(clock));
  put16(entry, 22, fat_time(clock));
  put16(entry, 24, fat_date(clock));
  put16(entry, 26, cluster);
  put32(entry, 28, size);
  return entry;
}

// Rotates the sum right by one bit before adding each byte, wrapping at 8 bits. Each long-name
// entry carries the result, which lets a reader see that it belongs to the short entry behind it.
uint8_t short_name_checksum(std::string_view name11) {
  uint8_t sum = 0;
  for (const char c : name11) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
  }
  return sum;
}

/// The long-name entries of `name`, in the order they stand before the short entry.
std::vector<std::string> long_name_entries(std::u16string name, std::string_view name11) {
  // Rounds up to whole entries of 13 units. A name of 20 units takes two: a zero ends it and
  // 0xFFFF fills the remaining 5 places. A name of exactly 13 fills one entry and gets no
  // terminator.
  const size_t count = (name.size() + LONG_NAME_CHARS - 1) / LONG_NAME_CHARS;
  if (name.size() % LONG_NAME_CHARS != 0) name.push_back(0);
  name.resize(count * LONG_NAME_CHARS, 0xFFFF);

  // Byte offsets of the 13 units. The gaps leave room for the attribute, type and checksum bytes
  // at 11 to 13 and for the cluster field at 26, which stays zero.
  constexpr size_t SLOTS[LONG_NAME_CHARS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<std::string> entries;
  for (size_t n = count; n >= 1; --n) {
    std::string entry(ENTRY, '\0');
    // The last piece of the name comes first and is marked with 0x40: two entries are numbered
    // 0x42, then 0x01.
    entry[0] = static_cast<char>(n | (n == count ? 0x40 : 0));
    entry[11] = static_cast<char>(ATTR_LONG_NAME);
    entry[13] = static_cast<char>(short_name_checksum(name11));
    for (size_t i = 0; i < LONG_NAME_CHARS; ++i) {
      put16(entry, SLOTS[i], name[(n - 1) * LONG_NAME_CHARS + i]);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<std::u16string> utf16_of(std::string_view name) {
  std::u16string units;
  while (!name.empty()) {
    const char32_t c = pop_char(name);
    // A character above 0xFFFF would need two UTF-16 units. Refusing it makes each accepted
    // character one unit, so the cast below loses nothing.
    if (c > 0xFFFF || c < 0x20 || c == REPLACEMENT_CHARACTER) {
      return fail("{} cannot be a FAT file name", quote(name));
    }
    units.push_back(static_cast<char16_t>(c));
  }
  return units;
}

bool is_short_name_char(char c) {
  return is_upper(c) || is_digit(c) || std::string_view("!#$%&'()-@^_`{}~").contains(c);
}

}  // namespace

Result<Fat16Writer> Fat16Writer::format(std::string& image, const Fat16Layout& layout,
                                        FatTimestamp clock) {
  // A longer label would overrun its 11-byte field, and zero sectors per cluster would divide by
  // zero below.
  if (image.size() % SECTOR != 0 || layout.label.size() > 11 || layout.sectors_per_cluster == 0) {
    return fail("cannot format {} bytes as FAT16", image.size());
  }
  const auto total = static_cast<uint32_t>(image.size() / SECTOR);
  const uint32_t root_sectors = ROOT_ENTRIES * ENTRY / SECTOR;

  // The smallest table that holds an entry for each cluster that the rest leaves room for.
  uint32_t fat_sectors = 1;
  uint32_t clusters = 0;
  // A larger table leaves less room for clusters, so both are settled together. With 32768 sectors
  // and 4 per cluster, 31 table sectors are too few for 8168 clusters; 32 leave 8167, whose 16338
  // bytes of table fit into 16384. The 2 added are the reserved entries at the start of the table.
  while (true) {
    const uint32_t used = RESERVED_SECTORS + FAT_COUNT * fat_sectors + root_sectors;
    if (used >= total) return fail("{} sectors are too few for FAT16", total);
    clusters = (total - used) / layout.sectors_per_cluster;
    if ((clusters + 2) * 2 <= fat_sectors * SECTOR) break;
    ++fat_sectors;
  }
  if (clusters < MIN_CLUSTERS || clusters > MAX_CLUSTERS) {
    return fail("{} clusters do not make a FAT16 volume", clusters);
  }

  std::fill(image.begin(), image.end(), '\0');
  std::string boot(SECTOR, '\0');
  boot.replace(0, 3, "\xEB\x3C\x90");
  boot.replace(3, 8, "CORVEL  ");
  put16(boot, 11, SECTOR);
  boot[13] = static_cast<char>(layout.sectors_per_cluster);
  put16(boot, 14, RESERVED_SECTORS);
  boot[16] = static_cast<char>(FAT_COUNT);
  put16(boot, 17, ROOT_ENTRIES);
  // The 16-bit count cannot hold 65536 sectors, which is 32 MiB, so from there on the 32-bit field
  // is used and the short one stays zero.
  if (total < 0x10000) {
    put16(boot, 19, static_cast<uint16_t>(total));
  } else {
    put32(boot, 32, total);
  }
  boot[21] = static_cast<char>(MEDIA);
  put16(boot, 22, static_cast<uint16_t>(fat_sectors));
  put16(boot, 24, 32);  // sectors per track
  put16(boot, 26, 64);  // heads
  boot[36] = static_cast<char>(0x80);
  boot[38] = 0x29;
  put32(boot, 39, layout.volume_id);
  const std::string label = fmt::format("{:<11}", layout.label.empty() ? "NO NAME" : layout.label);
  boot.replace(43, 11, label);
  boot.replace(54, 8, "FAT16   ");
  // Not bootable: the code halts.
  boot.replace(62, 4, "\xFA\xF4\xEB\xFD");
  boot[510] = 0x55;
  boot[511] = static_cast<char>(0xAA);
  image.replace(0, SECTOR, boot);

  Fat16Writer writer(image, clock);
  writer.sectors_per_cluster_ = layout.sectors_per_cluster;
  writer.fat_offset_ = RESERVED_SECTORS * SECTOR;
  writer.fat_sectors_ = fat_sectors;
  writer.root_offset_ = writer.fat_offset_ + FAT_COUNT * fat_sectors * SECTOR;
  writer.root_entries_ = ROOT_ENTRIES;
  writer.data_offset_ = writer.root_offset_ + root_sectors * SECTOR;
  writer.clusters_ = clusters;
  writer.fat_.assign(static_cast<size_t>(fat_sectors) * SECTOR, '\0');
  // The first two table entries are reserved, so data clusters are numbered from 2. The first
  // repeats the media byte of the boot sector; the zeros behind them mean free clusters.
  put16(writer.fat_, 0, 0xFF00 | MEDIA);
  put16(writer.fat_, 2, 0xFFFF);
  // The label also takes a slot in the root directory. Without a label there is no such entry, and
  // only the boot sector says "NO NAME".
  if (!layout.label.empty()) {
    TRY(writer.add_entry(short_entry(label, ATTR_VOLUME, clock, 0, 0)));
  }
  return writer;
}

Result<> Fat16Writer::add_entry(std::string_view entry) {
  if (entries_used_ == root_entries_) return fail("the root directory is full");
  // `entry` must be exactly 32 bytes; another length would move everything behind it in the image.
  image_->replace(root_offset_ + entries_used_ * ENTRY, ENTRY, entry);
  ++entries_used_;
  return {};
}

std::string Fat16Writer::short_name_for(std::string_view name) const {
  std::string basis;
  for (const char c : ascii_upper(name)) {
    if (c != '.' && c != ' ') basis += is_short_name_char(c) ? c : '_';
  }
  for (unsigned tail = 1;; ++tail) {
    const std::string suffix = fmt::format("~{}", tail);
    const std::string candidate =
        fmt::format("{:<11}", basis.substr(0, 8 - std::min<size_t>(suffix.size(), 7)) + suffix);
    const bool taken =
        std::ranges::any_of(names_, [&](const auto& file) { return file.second == candidate; });
    if (!taken) return candidate;
  }
}

Result<> Fat16Writer::create_file(std::string_view name, std::string_view bytes) {
  const std::u16string units = TRY(utf16_of(name));
  if (units.empty() || units.size() > 255) return fail("{} cannot be a FAT file name", quote(name));
  // Names that differ only in case count as the same file, so "README" and "readme" cannot both
  // exist.
  const std::string folded = to_lower(name);
  if (std::ranges::any_of(names_, [&](const auto& file) { return file.first == folded; })) {
    return fail("{} exists already", quote(name));
  }
  const std::string name11 = short_name_for(name);
  const auto entries = long_name_entries(units, name11);
  // All the checks come before the first change, so a refused file leaves the volume as it was.
  // This one counts the long-name entries and the short entry together, which is why `add_entry`
  // cannot run out of slots below.
  if (entries_used_ + entries.size() + 1 > root_entries_) {
    return fail("the root directory is full");
  }

  const uint32_t cluster_bytes = sectors_per_cluster_ * SECTOR;
  const auto needed = static_cast<uint32_t>((bytes.size() + cluster_bytes - 1) / cluster_bytes);
  // The highest cluster number is `clusters_` + 1, so this difference is the number of clusters
  // still free.
  if (needed > clusters_ + 2 - next_cluster_) {
    return fail("no space left on the volume for {}", quote(name));
  }
  // An empty file owns no cluster and records 0 as its first.
  const uint32_t first = needed == 0 ? 0 : next_cluster_;
  for (uint32_t i = 0; i < needed; ++i) {
    const uint32_t cluster = next_cluster_++;
    // Each entry names the next cluster, and 0xFFFF ends the chain. A file of three clusters
    // starting at 2 gives 2 to 3, 3 to 4 and 4 to the end mark.
    put16(fat_, cluster * 2, i + 1 == needed ? 0xFFFF : static_cast<uint16_t>(cluster + 1));
    const std::string_view part =
        bytes.substr(static_cast<size_t>(i) * cluster_bytes, cluster_bytes);
    // Cluster 2 is the first in the data area, hence the subtraction. A shorter last part leaves
    // the rest of its cluster at the zeros written by `format`.
    image_->replace(data_offset_ + (cluster - 2) * cluster_bytes, part.size(), part);
  }

  names_.emplace_back(folded, name11);
  // The long-name entries must stand directly before their short entry, so that one is added last.
  for (const std::string& entry : entries) TRY(add_entry(entry));
  return add_entry(short_entry(name11, ATTR_ARCHIVE, clock_, static_cast<uint16_t>(first),
                               static_cast<uint32_t>(bytes.size())));
}

// Writes the same table into both copies. Until then the image's table is all zeros, and files
// added after a call need another one.
Result<> Fat16Writer::close() {
  for (uint32_t copy = 0; copy < FAT_COUNT; ++copy) {
    image_->replace(fat_offset_ + copy * fat_sectors_ * SECTOR, fat_.size(), fat_);
  }
  return {};
}

}  // namespace corvel::quarn
