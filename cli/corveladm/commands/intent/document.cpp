/*
 * Turns operator files into JSON values and back; the text written to a file is the same text that
 * document_text gives for printing.
 */
#include "corveladm/commands/intent/document.hpp"

#include <fcntl.h>

#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::intent {

Result<record::Value> read_document(const Path& path) {
  const auto text = TRY(read_file(path).context("read {}", path));
  // Checked apart from parsing, so that bad encoding is reported as a failed read and not as
  // invalid JSON.
  TRY(check_utf8(text).context("read {}", path));
  return record::from_json(text).context("{} is not valid JSON", path);
}

std::string document_text(const record::Value& document) {
  return record::to_json_pretty(document) + '\n';
}

Result<> write_document(const Path& path, const record::Value& document) {
  const auto file =
      TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666).context("write {}", path));
  return write_all(file.get(), document_text(document)).context("write {}", path);
}

}  // namespace corveladm::intent
