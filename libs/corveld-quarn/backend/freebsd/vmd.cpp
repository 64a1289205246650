#include "corveld-quarn/backend/freebsd/vmd.hpp"

#include <algorithm>

#include "corveld-quarn/error.hpp"

namespace corvel::quarn::freebsd {

std::string vm_name(std::string_view uuid) {
  std::string name(uuid);
  std::erase(name, '-');
  return name;
}

Error invalid(std::string_view message) {
  return quarn_error(QuarnError::ZoneConfiguration{std::string(message)});
}

}  // namespace corvel::quarn::freebsd
