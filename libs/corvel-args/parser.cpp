/*
 * Turns a command line into an `Invocation` by way of `Reader`, then runs the chosen handler or
 * hands out arguments on request. The nodes go from the root to the chosen command, so the last
 * one is what runs.
 */
#include "corvel-args/parser.hpp"

#include <cstdio>
#include <cstdlib>

#include "corvel-args/reader.hpp"

namespace corvel::args {

int Exit::print() const {
  std::FILE* stream = status == 0 ? stdout : stderr;
  bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Buffered output may fail only at the flush, so both results count.
  written = std::fflush(stream) == 0 && written;
  return status == 0 && !written ? EXIT_FAILURE : status;
}

std::vector<std::string> Invocation::path() const {
  std::vector<std::string> names;
  for (const auto& node : std::span(nodes_).subspan(1)) names.emplace_back(node->command().name());
  return names;
}

const void* Invocation::arguments_of(const std::type_info& type) const {
  const void* arguments = nodes_.back()->find_arguments(type);
  if (!arguments) {
    fmt::print(stderr, "{} has no arguments of type {}\n", nodes_.back()->path(), type.name());
    std::abort();
  }
  return arguments;
}

Result<> Invocation::run(void* context, const std::type_info& context_type) const {
  const Node& chosen = *nodes_.back();
  const Handler& handler = *chosen.command().handler();
  // The handler casts the bare pointer back to its own context type, so only an exact match may
  // pass; a derived class is refused.
  if (*handler.context_type != context_type) {
    return fail("the handler of `{}` takes another type of context", chosen.path());
  }
  return handler.run(context, chosen.arguments());
}

std::expected<void, Exit> Invocation::update(std::span<const std::string_view> words) {
  // The reader gets copies of the shared pointers, so the path here changes only on success.
  auto nodes = Reader(nodes_.front(), words, nodes_).read();
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  nodes_ = std::move(*nodes);
  return {};
}

std::expected<Invocation, Exit> parse(const Command& root, std::span<const std::string_view> words,
                                      std::string_view invoked_as) {
  auto nodes = Reader(std::make_shared<Node>(root, invoked_as), words).read();
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  return Invocation(std::move(*nodes));
}

std::expected<Invocation, Exit> parse(const Command& root, int argc, const char* const* argv) {
  if (argc < 1) return parse(root, {});

  std::string_view program = argv[0];
  std::vector<std::string_view> words(argv + 1, argv + argc);
  // "/usr/bin/tool" becomes "tool". Without a slash, `rfind` gives `npos`, and adding 1 wraps to 0
  // and keeps the whole name.
  return parse(root, words, program.substr(program.rfind('/') + 1));
}

}  // namespace corvel::args
