/*
 * Lets records hold a URL as text, with dot segments resolved when it is read.
 */
#include "corvel-http/url.hpp"
#include "corvel-record/table.hpp"

namespace corvel::http {
namespace {

Result<Url> read_url(std::string_view text) {
  return Url::parse(text);
}

}  // namespace

CORVEL_TEXT(Url, "a string representing an URL", read_url, &Url::to_string);

}  // namespace corvel::http
