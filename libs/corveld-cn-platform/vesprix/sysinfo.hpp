// The document that `sysinfo` prints about its host, and the answers read from it. Only the
// members the accessors name are interpreted; the rest stay in the document for other readers.
// A member of the wrong JSON type counts as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cn_platform {

struct SysinfoError {
  struct Spawn {
    std::string program;
    Error source;
  };
  struct Exit {
    std::string program;
    std::string exit_status;
    std::string stderr_text;
  };
  /// `reader_message` names the line and column of the fault.
  struct Parse {
    std::string reader_message;
  };
  using Kind = std::variant<Spawn, Exit, Parse>;
  Kind kind;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&kind);
  }

  std::string message() const;
};

const SysinfoError* sysinfo_error_in(const Error& error);

class Sysinfo {
 public:
  /// Any JSON value, with white space around it; anything after it is a parse failure.
  static Result<Sysinfo> from_json(std::string_view text);

  explicit Sysinfo(record::Value document) : document_(std::move(document)) {}

  const record::Value& document() const { return document_; }

  std::optional<Uuid> uuid() const;
  std::optional<std::string_view> hostname() const;
  /// "Admin NIC Tag", or "admin".
  std::string_view admin_nic_tag() const;
  /// "Admin IP" when it is an address, else the "ip4addr" of the first interface, in name order,
  /// whose "NIC Names" carry the admin tag and which has one.
  std::optional<Ipv4Addr> admin_ip() const;
  /// "Boot Time", an integer or the text of one, in seconds since the epoch.
  std::optional<int64_t> boot_time_unix() const;

 private:
  std::optional<std::string_view> text(std::string_view member) const;

  record::Value document_;
};

}  // namespace corvel::cn_platform
