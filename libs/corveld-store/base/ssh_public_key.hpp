// A reader of OpenSSH public keys ("ssh-ed25519 AAAA..."), for checking what an operator pastes:
// the key is parsed and thrown away.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::store {

/// The key types that are read, in the order in which a comment is searched for a second key.
inline constexpr std::string_view SSH_KEY_TYPES[] = {
    "ssh-ed25519",
    "ssh-rsa",
    "ssh-dss",
    "ecdsa-sha2-nistp256",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp521",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
};

bool is_ssh_key_type(std::string_view text);

/// Reads "TYPE BASE64": padded standard base64 of a key blob that names TYPE and holds exactly
/// the fields of that type, each well formed. Fails with a one-line description.
Result<> read_ssh_public_key(std::string_view line);

}  // namespace corvel::store
