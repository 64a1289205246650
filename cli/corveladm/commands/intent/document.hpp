// The JSON documents that an operator keeps in files: answers and facts. They pass through as
// generic values, because it is the control plane that judges them.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

Result<record::Value> read_document(const Path& path);

/// Indented, with sorted keys and a final line feed.
std::string document_text(const record::Value& document);

/// Writes that text in place, so that `path` may be a link, a pipe or a device.
Result<> write_document(const Path& path, const record::Value& document);

}  // namespace corveladm::intent
