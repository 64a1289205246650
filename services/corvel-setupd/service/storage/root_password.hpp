// The installed node's root password: its crypt hash, root's entry of the shadow file, and the
// owner-only files that hold it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"

namespace corvel::setupd::storage {

/// As typed in the browser, or a crypt hash from the unattended file.
struct RootPassword {
  struct Plain {
    Secret password;
  };
  struct Hashed {
    std::string hash;
  };
  std::variant<Plain, Hashed> form;
};

/// A hash is returned as given; a password becomes SHA-512 crypt with a new salt each time.
Result<std::string> shadow_hash(const RootPassword& password);

/// "$6$" + salt + "$" + hash, with the default 5000 rounds. The salt is at most 16 characters.
std::string sha512_crypt(std::string_view password, std::string_view salt);

/// The shadow text with the hash in every root entry; the other fields stay as they were.
Result<std::string> with_root_hash(std::string_view shadow, std::string_view hash);

/// Created 0600; an existing file keeps its owner and mode.
Result<> write_private(const Path& path, std::string_view bytes);

Result<> set_mode(const Path& path, unsigned mode);

/// The path as text for a command line; fails when it is not UTF-8.
Result<std::string> path_str(const Path& path);

}  // namespace corvel::setupd::storage
