// A small writer of FAT16 volumes in a byte buffer: it formats the buffer, puts files with long
// names into the root directory, and writes the allocation tables back when it is closed. Every
// date and time it records is the one it is given, so equal files give equal bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::quarn {

/// A date and time as FAT records them, from 1980 on, to two seconds.
struct FatTimestamp {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

struct Fat16Layout {
  uint32_t sectors_per_cluster = 4;
  uint32_t volume_id = 0;
  std::string_view label;  ///< at most 11 bytes; padded with blanks
};

class Fat16Writer {
 public:
  /// Formats all of `image`, a whole number of 512-byte sectors, and keeps a reference to it.
  static Result<Fat16Writer> format(std::string& image, const Fat16Layout& layout,
                                    FatTimestamp clock);

  /// A new file in the root directory. Fails when the name is taken or the volume is full.
  Result<> create_file(std::string_view name, std::string_view bytes);

  /// Writes the allocation tables; the image is then complete.
  Result<> close();

 private:
  Fat16Writer(std::string& image, FatTimestamp clock) : image_(&image), clock_(clock) {}

  Result<> add_entry(std::string_view entry);
  std::string short_name_for(std::string_view name) const;

  std::string* image_;
  FatTimestamp clock_;
  uint32_t sectors_per_cluster_ = 0;
  uint32_t fat_offset_ = 0;
  uint32_t fat_sectors_ = 0;
  uint32_t root_offset_ = 0;
  uint32_t root_entries_ = 0;
  uint32_t data_offset_ = 0;
  uint32_t clusters_ = 0;
  uint32_t next_cluster_ = 2;
  uint32_t entries_used_ = 0;
  std::string fat_;
  std::vector<std::pair<std::string, std::string>> names_;  ///< lower-cased long, and 8.3
};

}  // namespace corvel::quarn
