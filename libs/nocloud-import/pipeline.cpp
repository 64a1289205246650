/*
 * Provides the steps between a downloaded image and a filled volume. The two size probes read a
 * compressed file's tail, so the volume can be sized without decompressing anything. The copy then
 * takes that size as a promise: it pulls that many bytes from a ByteSource and fails if the source
 * holds fewer or more. The remaining functions are independent of the copy and derive file names,
 * an identifier and command arguments from their inputs alone.
 */
#include "nocloud-import/pipeline.hpp"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::nocloud {
namespace {

constexpr size_t CHUNK = 1024 * 1024;
constexpr uint64_t GZIP_SMALLEST = 18;  // a 10-byte member header and the 8-byte trailer
// Four bytes of CRC32, four of Backward Size, two of flags and two of magic.
constexpr uint64_t XZ_FOOTER = 12;
// Nine bytes of seven bits each make 63 bits, so a decoded value always fits in 64.
constexpr size_t XZ_VLI_MAX = 9;

/// The host in the namespace of every imported image's identifier. It must never change: every
/// identifier already handed out depends on it.
constexpr std::string_view MANIFEST_NAMESPACE_URL = "https://corvel.example/corveladm/nocloud";
/// The URL namespace of RFC 9562.
constexpr std::string_view URL_NAMESPACE = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

Result<uint64_t> length_of(const Descriptor& file) {
  struct stat facts{};
  if (::fstat(file.get(), &facts) != 0) return last_os_error();
  return static_cast<uint64_t>(facts.st_size);
}

/// Exactly `size` bytes at `offset`; a short read is an error.
Result<std::string> read_at(const Descriptor& file, uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    // A positioned read may return less than asked, so each pass continues at offset + done. The
    // descriptor's own position is not used.
    const auto got =
        ::pread(file.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (got == 0) return fail("unexpected end of file");
    done += static_cast<size_t>(got);
  }
  return bytes;
}

uint32_t little_endian_u32(std::string_view bytes) {
  uint32_t value = 0;
  // Each byte goes through uint8_t first, or one of 0x80 and above could be sign-extended and set
  // the higher bits. The bytes 00 00 00 40 give 0x40000000, which is 1 GiB.
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return value;
}

/// Each byte equals the one after it, and the first is zero.
bool all_zero(std::string_view bytes) {
  return bytes.empty() || (bytes.front() == '\0' &&
                           std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

/// Fills the buffer whole unless the source ends first; gives how much it filled.
Result<size_t> read_exactly(ByteSource& source, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t got = TRY(source.read(buffer + done, size - done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

Result<uint32_t> gzip_isize(const Path& path) {
  const auto file = TRY(open_file(path, O_RDONLY).context("open {}", path.string()));
  const auto length = TRY(length_of(file));
  if (length < GZIP_SMALLEST) return fail("gzip file too short to contain a header + trailer");
  const auto magic = TRY(read_at(file, 0, 2));
  if (magic != "\x1f\x8b") return fail("gzip magic mismatch (not a gzip file?)");
  // The trailer's last four bytes hold the length modulo 2^32: an image of 5 GiB reads as 1 GiB
  // here. Used as the copy's size, such a value makes the copy fail on its check for surplus
  // bytes.
  return little_endian_u32(TRY(read_at(file, length - 4, 4)));
}

Result<uint64_t> xz_uncompressed_size_from_footer(const Path& path) {
  const auto file = TRY(open_file(path, O_RDONLY).context("open {}", path.string()));
  const auto length = TRY(length_of(file));
  if (length < XZ_FOOTER) return fail("xz file too short to contain a Stream Footer");
  const auto footer = TRY(read_at(file, length - XZ_FOOTER, XZ_FOOTER));
  if (footer.substr(10) != "YZ") {
    return fail("xz Stream Footer magic mismatch (not single-stream xz?)");
  }
  const uint64_t backward = little_endian_u32(std::string_view(footer).substr(4));
  // The footer stores the Index size in units of four bytes, less one. A stored 1 means 8 bytes,
  // which start at length - 20 and end where the 12-byte footer begins.
  const uint64_t index_size = 4 * (backward + 1);
  // Must precede the subtraction below, which is unsigned and would wrap to a huge offset.
  if (length < 4 * backward + 16) return fail("xz file shorter than declared Index size");
  const auto index = TRY(read_at(file, length - 4 * backward - 16, index_size));
  if (index.front() != '\0') return fail("xz Index does not start with 0x00 indicator byte");

  std::string_view rest = std::string_view(index).substr(1);
  const auto [records, used] = TRY(read_xz_vli(rest));
  rest.remove_prefix(used);
  uint64_t total = 0;
  // The record count comes from the file and may be absurdly large, but each pass consumes bytes
  // of the Index, so a false count ends in a truncation error. The unpadded size is decoded only
  // to step over it.
  for (uint64_t record = 0; record < records; ++record) {
    const auto [unpadded, unpadded_used] = TRY(read_xz_vli(rest));
    rest.remove_prefix(unpadded_used);
    const auto [uncompressed, uncompressed_used] = TRY(read_xz_vli(rest));
    rest.remove_prefix(uncompressed_used);
    if (__builtin_add_overflow(total, uncompressed, &total)) {
      return fail("xz uncompressed size sum overflow");
    }
    (void)unpadded;
  }
  return total;
}

Result<std::pair<uint64_t, size_t>> read_xz_vli(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < XZ_VLI_MAX; ++i) {
    if (i >= bytes.size()) return fail("xz VLI: truncated buffer");
    const auto byte = static_cast<uint8_t>(bytes[i]);
    // Seven bits per byte, lowest group first; a set top bit means that another byte follows. AC
    // 02 gives 0x2c + (2 << 7) = 300 and a length of 2.
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) return std::pair{value, i + 1};
  }
  return fail("xz VLI: more than 9 bytes");
}

Result<std::string> filename_from_url(const http::Url& url) {
  if (url.cannot_be_a_base()) return fail("cannot derive filename from {}", url.to_string());
  const auto& path = url.path();
  // With no "/" in the path, rfind gives npos, and adding 1 wraps to 0, so the whole path is
  // returned.
  return path.substr(path.rfind('/') + 1);
}

Result<size_t> FdSource::read(char* buffer, size_t capacity) {
  return read_some(fd_, buffer, capacity);
}

Result<> copy_with_progress(ByteSource& source, const Path& zvol, uint64_t size,
                            ProgressBar& progress, const std::atomic<bool>& interrupted) {
  const auto device =
      TRY(open_file(zvol, O_WRONLY).context("open zvol {} for write", zvol.string()));
  std::string buffer(CHUNK, '\0');
  uint64_t remaining = size;
  while (remaining > 0) {
    if (interrupted.load()) return fail("interrupted by signal during zvol write");
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, CHUNK));
    const uint64_t written = size - remaining;
    // The source may deliver small pieces, so a chunk is filled whole before it is tested for
    // zeros. A size of 2.5 MiB takes two full chunks and one of half a MiB.
    const size_t got = TRY(read_exactly(source, buffer.data(), chunk)
                               .context("read source ({} bytes remaining)", remaining));
    if (got < chunk) {
      return fail("the source ended early")
          .context(fmt::format("read source ({} bytes remaining)", remaining));
    }
    const std::string_view bytes(buffer.data(), chunk);
    if (all_zero(bytes)) {
      // Skipping must move the device position by the full chunk, or every later write would land
      // too early.
      if (::lseek(device.get(), static_cast<off_t>(chunk), SEEK_CUR) < 0) {
        return last_os_error().context(fmt::format("seek zvol ({} bytes written)", written));
      }
    } else {
      TRY(write_all(device.get(), bytes).context("write zvol ({} bytes written)", written));
    }
    remaining -= chunk;
    progress.inc(chunk);
  }
  char extra = 0;
  // Asking for one byte more is enough to tell a finished source from a longer one. This also runs
  // when size is 0 and the loop above does not.
  if (TRY(read_exactly(source, &extra, 1).context("read source (0 bytes remaining)")) > 0) {
    return fail(
        "the source holds more than the {} bytes that its size probe gave; nothing past "
        "them was copied",
        size);
  }
  return {};
}

Uuid stable_manifest_uuid(std::string_view name) {
  const auto url_namespace = *Uuid::parse_hyphenated(URL_NAMESPACE);
  // Two name-based steps: the first derives this system's namespace from its URL, the second the
  // identifier from the image name. Equal names therefore give equal identifiers.
  return crypto::uuid_v5(crypto::uuid_v5(url_namespace, MANIFEST_NAMESPACE_URL), name);
}

Result<OutputPaths> OutputPaths::make(const Path& directory, std::string_view prefix,
                                      const ResolvedImage& image) {
  const auto stem = fmt::format("{}-{}-{}", prefix, image.series, image.version);
  // Series and version come from the resolved image, and a version such as "1/../../x" would climb
  // out of the directory once joined to it.
  if (stem.find('/') != std::string::npos) {
    return fail("output name {} would name a file outside {}", stem, directory.string());
  }
  return OutputPaths{
      .zfs_path = directory / (stem + ".x86_64.zfs"),
      .zfs_gz_path = directory / (stem + ".x86_64.zfs.gz"),
      .manifest_path = directory / (stem + ".json"),
  };
}

namespace zfs {

std::vector<std::string> create_zvol_args(std::string_view dataset, uint64_t mebibytes) {
  // Each argument is its own element, so the dataset name needs no shell quoting. A size of 10240
  // becomes "10240m", or 10 GiB.
  return {"create", "-s", "-V", fmt::format("{}m", mebibytes), std::string(dataset)};
}

}  // namespace zfs

}  // namespace corvel::nocloud
