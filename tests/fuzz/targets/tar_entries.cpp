// The contained unpack, as a download server hands it an archive. An input is one byte of choices
// and a tar, which the target compresses; or, when the byte asks for it, the gzip file itself.
//
// However the unpacking ends, nothing beside its folder changed, and what it left in the folder
// is plain: no device, FIFO or socket, no set-user-id, set-group-id or sticky bit, and no hard
// link to a file outside it. An unpacking that succeeds leaves no symbolic link that leads out
// of the folder; one that fails leaves the folder for its caller to remove.

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-archive/tar_gz.hpp"
#include "corvel-base/file.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

namespace fs = std::filesystem;

enum Choice : uint8_t {
  AS_GIVEN = 1,      ///< The input is the gzip file.
  KEEP_FOLDERS = 2,  ///< `keep_existing_folders`.
  HOLD_STAMP = 4,    ///< "stamp" and "bin/stamp" are written last.
  PREFILLED = 8,     ///< The folder holds a file and a folder before.
};

/// Small, so that an input reaches every bound.
constexpr archive::Bounds BOUNDS{.entries = 64, .bytes = 1 << 20, .ratio = 100};
constexpr std::string_view OUTSIDE_TEXT = "outside";

/// The bytes, compressed as they stand.
std::string gzip(std::string_view tar) {
  std::unique_ptr<struct archive, int (*)(struct archive*)> writer(archive_write_new(),
                                                                   archive_write_free);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_raw(writer.get());
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  std::string packed(tar.size() + tar.size() / 8 + 1024, '\0');
  size_t used = 0;
  require(
      archive_write_open_memory(writer.get(), packed.data(), packed.size(), &used) == ARCHIVE_OK,
      "the compressor starts");
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                 archive_entry_free);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(tar.size()));
  require(archive_write_header(writer.get(), entry.get()) == ARCHIVE_OK &&
              archive_write_data(writer.get(), tar.data(), tar.size()) ==
                  static_cast<la_ssize_t>(tar.size()) &&
              archive_write_close(writer.get()) == ARCHIVE_OK,
          "the compressor takes the input");
  packed.resize(used);
  return packed;
}

/// The folder of this process's inputs: `out/` holds the archive, a file beside the folder, and
/// the folder `into/`.
const fs::path& work() {
  static const fs::path path = [] {
    auto made = fs::temp_directory_path() / fmt::format("fuzz-tar-entries-{}", ::getpid());
    fs::remove_all(made);
    fs::create_directories(made / "out");
    return fs::canonical(made);
  }();
  return path;
}

void put(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(file.flush().good(), "an input can be written", path.string());
}

bool inside(const fs::path& folder, const fs::path& path) {
  const auto [end, _] = std::ranges::mismatch(folder, path);
  return end == folder.end();
}

void require_plain(const fs::path& into, bool unpacked, std::string_view input) {
  std::map<ino_t, nlink_t> names;
  std::map<ino_t, nlink_t> links;
  std::error_code failed;
  for (auto it = fs::recursive_directory_iterator(into, failed);
       !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
    struct stat status{};
    require(::lstat(it->path().c_str(), &status) == 0, "an entry can be looked at", input);
    const auto type = status.st_mode & S_IFMT;
    require(type == S_IFREG || type == S_IFDIR || type == S_IFLNK,
            "no device, FIFO or socket is made", it->path().string());
    require((status.st_mode & 07000) == 0, "no special permission bit is kept",
            it->path().string());
    if (type == S_IFLNK && unpacked) {
      std::error_code unresolved;
      const auto resolved = fs::weakly_canonical(it->path(), unresolved);
      require(unresolved || inside(into, resolved), "a link leads inside the folder",
              fmt::format("{} -> {}", it->path().string(), resolved.string()));
    }
    if (type == S_IFREG && status.st_nlink > 1) {
      ++names[status.st_ino];
      links[status.st_ino] = status.st_nlink;
    }
  }
  require(names == links, "a hard link joins files of the folder only", input);
}

void require_untouched(const fs::path& out, std::string_view input) {
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(out)) {
    beside.push_back(entry.path().filename().string());
  }
  std::ranges::sort(beside);
  require(beside == std::vector<std::string>{"archive.tar.gz", "into", "outside"},
          "nothing is made beside the folder", input);
  require(read_file(out / "outside").value_or("") == OUTSIDE_TEXT,
          "nothing beside the folder is written", input);
}

}  // namespace

void try_input(std::string_view input) {
  if (input.empty()) return;
  const auto choices = static_cast<uint8_t>(input.front());
  input.remove_prefix(1);

  const auto out = work() / "out";
  const auto into = out / "into";
  const auto tarball = out / "archive.tar.gz";
  fs::remove_all(into);
  fs::create_directory(into);
  put(out / "outside", OUTSIDE_TEXT);
  put(tarball, (choices & AS_GIVEN) ? std::string(input) : gzip(input));
  if (choices & PREFILLED) {
    fs::create_directory(into / "bin");
    put(into / "stamp", "old");
  }

  archive::ExtractOptions options{.bounds = BOUNDS,
                                  .keep_existing_folders = (choices & KEEP_FOLDERS) != 0};
  if (choices & HOLD_STAMP) options.last = {"stamp", "bin/stamp"};
  const auto extracted = archive::extract_tar_gz(tarball, into, options);
  require(extracted || !extracted.error().message().empty(), "a refusal says why", input);

  require_untouched(out, input);
  require_plain(into, extracted.has_value(), input);

  if (const auto names = archive::list_tar_gz(tarball, BOUNDS)) {
    require(names->size() <= BOUNDS.entries, "a listing keeps to its bound of entries", input);
  }
}

}  // namespace corvel::fuzz
