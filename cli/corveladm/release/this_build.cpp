/*
 * Supplies the running program's stamp, install folder and API version, and reads the API version
 * that another build prints, so that the two can be compared.
 */
#include "corveladm/release/this_build.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-settings/settings.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

CORVEL_RECORD(ApiVersions, FIELD(admin));

std::string_view build_stamp() {
  return settings::BUILD_STAMP.empty() ? "unstamped" : settings::BUILD_STAMP;
}

Result<Path> current_install_dir() {
  std::error_code failed;
  // The kernel's link names the file that is really running, whereas argv[0] may be relative or a
  // bare name found through PATH.
  const Path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    return Error::of(OsError{failed.value()}).context("find the path of the running program");
  }
  // The parent of "/" is "/" itself, so the second test catches the root, which has_parent_path
  // would let through.
  if (!executable.has_parent_path() || executable.parent_path() == executable) {
    return fail("running binary has no parent dir: {}", executable);
  }
  return executable.parent_path();
}

ApiVersions ApiVersions::this_build() {
  return {std::string(Client::API_VERSION)};
}

Result<ApiVersions> ApiVersions::read(std::string_view printed) {
  // The first character after blanks decides the form. Anything but '[' is read as an object, so
  // empty or broken text gets its error from there.
  if (!trim(printed).starts_with('[')) return record::from_json<ApiVersions>(printed);
  const auto value = TRY(record::from_json(printed));
  {
    const auto& elements = value.elements();
    if (elements.size() != 1 || !elements[0].is_string()) {
      return fail("expected struct ApiVersions as an array of 1 string, found {}", value);
    }
    // The string is copied because value, which owns the elements, ends with this function.
    return ApiVersions{std::string(*elements[0].as_string())};
  }
}

}  // namespace corveladm
