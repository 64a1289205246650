#include "corvel-http/request.hpp"

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "corvel-base/file.hpp"

namespace corvel::http {

std::string_view method_name(Method method) {
  constexpr std::string_view NAMES[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"};
  return NAMES[std::to_underlying(method)];
}

Result<Upload> Upload::from_file(const std::string& path) {
  auto file = std::make_shared<Descriptor>(TRY(open_regular_file(path)));
  struct stat status;
  if (fstat(file->get(), &status) != 0) return last_os_error();

  return Upload{
      .size = static_cast<uint64_t>(status.st_size),
      .read = [file](char* buffer, size_t size) { return read_some(file->get(), buffer, size); },
  };
}

void Request::set_json(std::string json) {
  body = std::move(json);
  if (!headers.contains("Content-Type")) headers.add("Content-Type", "application/json");
}

void Request::set_form(const FormPairs& pairs) {
  body = form_serialize(pairs);
  if (!headers.contains("Content-Type")) {
    headers.add("Content-Type", "application/x-www-form-urlencoded");
  }
}

}  // namespace corvel::http
