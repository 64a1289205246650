// Percent-encoding, in the few dialects that URLs and forms use. Escapes are written in upper case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvel::http {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

/// Escapes control characters, bytes outside ASCII and the characters of `also`.
std::string percent_encode(std::string_view text, std::string_view also);

/// Escapes every byte except ASCII letters, digits and the characters of `kept`.
std::string percent_encode_except(std::string_view text, std::string_view kept);

/// Makes `text` one segment of a path: it cannot end the segment or be taken for an escape.
std::string encode_path_segment(std::string_view text);

/// A "%" that no two hexadecimal digits follow stands for itself.
std::string percent_decode(std::string_view text);

/// A name or a value as application/x-www-form-urlencoded has it.
std::string form_encode(std::string_view text);

/// "name=value&name=value", for a query or a form body.
std::string form_serialize(const FormPairs& pairs);
FormPairs form_parse(std::string_view text);

}  // namespace corvel::http
