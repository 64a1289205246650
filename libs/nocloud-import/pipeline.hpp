// The steps that write a downloaded vendor image onto a volume: how large it will be once
// decompressed, where the files of an import go, the copy itself, and an identifier that is the
// same on every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-http/url.hpp"
#include "nocloud-import/progress_bar.hpp"
#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud {

/// The uncompressed length of a gzip file's last member, modulo 2^32, from its trailer alone.
Result<uint32_t> gzip_isize(const Path& path);

/// The uncompressed length of an xz file's last stream, from its footer and index alone.
Result<uint64_t> xz_uncompressed_size_from_footer(const Path& path);

/// A multibyte integer of the xz format: its value and the bytes it took.
Result<std::pair<uint64_t, size_t>> read_xz_vli(std::string_view bytes);

/// The last segment of the URL's path, still escaped; empty when the path ends in "/".
Result<std::string> filename_from_url(const http::Url& url);

/// Bytes that arrive in order, such as a decompressor's output.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// At most `capacity` bytes; 0 at the end.
  virtual Result<size_t> read(char* buffer, size_t capacity) = 0;
};

/// Reads a descriptor that it does not own.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  Result<size_t> read(char* buffer, size_t capacity) override;

 private:
  int fd_;
};

/// Copies exactly `size` bytes of `source` onto the volume's device node in 1 MiB chunks,
/// seeking over chunks of zeros so that a sparse volume stays unallocated there. The device must
/// read as zeros, as a new volume does. Fails if `interrupted` is set at the start of a chunk,
/// and if the source holds more than `size` bytes: the size probes read only the last gzip member
/// or xz stream, and a copy that stopped there would lose the rest of the image unseen.
Result<> copy_with_progress(ByteSource& source, const Path& zvol, uint64_t size,
                            ProgressBar& progress, const std::atomic<bool>& interrupted);

/// The name-based identifier of an imported image, in a namespace of this system's own.
Uuid stable_manifest_uuid(std::string_view name);

/// The three files of one import in `directory`, named "<prefix>-<series>-<version>".
struct OutputPaths {
  Path zfs_path;
  Path zfs_gz_path;
  Path manifest_path;

  /// Fails when the name would hold a "/", so that nothing outside `directory` is named.
  static Result<OutputPaths> make(const Path& directory, std::string_view prefix,
                                  const ResolvedImage& image);
};

namespace zfs {

/// `zfs create -s -V <mebibytes>m <dataset>`: a sparse volume.
std::vector<std::string> create_zvol_args(std::string_view dataset, uint64_t mebibytes);

}  // namespace zfs

}  // namespace corvel::nocloud
