/*
 * Turns a value into the text of a TOML document in two steps. The engine's `write` first drives a
 * sink that builds a tree of nodes, with scalars already in their TOML spelling; a layout then
 * walks the finished tree and appends to a single string. Nulls stay in the tree because their
 * treatment depends on where they stand: a table drops them, an array makes the whole call fail.
 */
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvel-record/sink.hpp"
#include "corvel-record/toml.hpp"

namespace corvel::record {
namespace {

// A table must list its plain keys before its sub-tables, which only the whole value tells; so
// the sink first gathers the value in wire order, and the layout follows.
struct Node {
  enum class Kind { Null, Scalar, List, Table };
  Kind kind = Kind::Null;
  /// A scalar in its TOML form.
  std::string text;
  /// The name of a table's member.
  std::string key;
  /// A list's elements or a table's members, in wire order.
  std::vector<Node> children;

  bool is(Kind wanted) const { return kind == wanted; }

  /// A non-empty list of tables only, written as `[[key]]` headers.
  bool is_table_array() const {
    // An empty list has no element to put a header on, so it must be written as `key = []` or it
    // would vanish.
    if (kind != Kind::List || children.empty()) return false;
    // One element of another kind, null included, sends the whole list to the inline form.
    for (const Node& element : children)
      if (!element.is(Kind::Table)) return false;
    return true;
  }
};
using NodeKind = Node::Kind;

/// A control character of either set, C0 and DEL or C1, is escaped: TOML would take the C1 ones
/// raw, but a terminal that shows the text would obey them.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Where `char` is signed, bytes from 0x80 up would be negative and pass the `< 0x20` test
    // below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{:04X}", byte);
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[++i]));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string key_text(std::string_view key) {
  // An empty key has to be quoted. So does one with a dot, such as `a.b`, which would otherwise
  // read as two nested keys.
  bool bare = !key.empty();
  for (char c : key)
    bare = bare && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-');
  if (bare) return std::string(key);
  std::string quoted;
  append_quoted(quoted, key);
  return quoted;
}

// `open_` holds the containers begun but not ended, and `keys_` the names still waiting for their
// values. For `{a: {b: 1}}` the names stack up as a, b; the 1 takes b, and the inner table takes a
// when it closes.
class TreeSink final : public Sink {
 public:
  // A null must pass through `put` as well, for that takes its name off `keys_`; left there, the
  // name would go to an enclosing table.
  void null() override { put(Node{}); }
  void boolean(bool value) override { scalar(value ? "true" : "false"); }
  void natural(uint64_t value) override { scalar(std::to_string(value)); }
  void integer(int64_t value) override { scalar(std::to_string(value)); }
  void real(double value) override { scalar(real_text(value)); }
  void text(std::string_view value) override {
    std::string quoted;
    append_quoted(quoted, value);
    scalar(std::move(quoted));
  }
  void begin_list() override { open_.push_back(Node{.kind = NodeKind::List}); }
  void begin_object() override { open_.push_back(Node{.kind = NodeKind::Table}); }
  void key(std::string_view name) override { keys_.emplace_back(name); }
  void end_list() override { close(); }
  void end_object() override { close(); }

  Node take() { return std::move(root_); }

 private:
  void close() {
    Node done = std::move(open_.back());
    // The pop comes before `put`, so that `open_.back()` is the parent by then.
    open_.pop_back();
    put(std::move(done));
  }

  void scalar(std::string text) { put(Node{.kind = NodeKind::Scalar, .text = std::move(text)}); }

  void put(Node node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return;
    }
    Node& parent = open_.back();
    // A list element takes no name: the one on top of `keys_` belongs to the list itself or to
    // something around it.
    if (parent.is(NodeKind::Table)) {
      node.key = std::move(keys_.back());
      keys_.pop_back();
    }
    parent.children.push_back(std::move(node));
  }

  Node root_;
  std::vector<Node> open_;
  std::vector<std::string> keys_;
};

class Layout {
 public:
  explicit Layout(TomlArrays arrays) : arrays_(arrays) {}

  // Two passes over the members, because a key line belongs to the last header above it: a plain
  // key after a sub-table would fall into that sub-table. `path` holds the keys so far, quoted
  // where needed and joined by dots.
  Result<> table(const Node& table, const std::string& path) {
    for (const Node& member : table.children) {
      if (member.is(NodeKind::Null) || member.is(NodeKind::Table) || member.is_table_array())
        continue;
      out_ += key_text(member.key);
      out_ += " = ";
      TRY(inline_value(member, /*top=*/true));
      out_ += '\n';
    }
    for (const Node& member : table.children) {
      std::string inner = path.empty() ? key_text(member.key) : path + "." + key_text(member.key);
      if (member.is(NodeKind::Table)) {
        header(fmt::format("[{}]", inner));
        // `this->` is needed because the parameter hides the method of the same name.
        TRY(this->table(member, inner));
      } else if (member.is_table_array()) {
        // Each element repeats the same header, and its own sub-tables follow before the next
        // element, since TOML attaches them to the latest one.
        for (const Node& element : member.children) {
          header(fmt::format("[[{}]]", inner));
          TRY(this->table(element, inner));
        }
      }
    }
    return {};
  }

  std::string take() { return std::move(out_); }

 private:
  void header(std::string_view text) {
    if (!out_.empty()) out_ += '\n';
    out_ += text;
    out_ += '\n';
  }

  // `top` is true just for the value right after a key, so nested arrays stay on one line even in
  // the multi-line form.
  Result<> inline_value(const Node& node, bool top) {
    if (node.is(NodeKind::Scalar)) {
      out_ += node.text;
    } else if (node.is(NodeKind::Table)) {
      // Absent members are left out, as in a table.
      out_ += '{';
      bool first = true;
      for (const Node& member : node.children) {
        if (member.is(NodeKind::Null)) continue;
        out_ += first ? " " : ", ";
        first = false;
        out_ += key_text(member.key);
        out_ += " = ";
        TRY(inline_value(member, false));
      }
      // `first` is still true when there were no members or all were null, which gives `{}`;
      // otherwise the result looks like `{ a = 1, b = 2 }`.
      out_ += first ? "}" : " }";
    } else if (node.is(NodeKind::List)) {
      const std::vector<Node>& elements = node.children;
      bool lines = top && arrays_ == TomlArrays::MultiLine && elements.size() >= 2;
      out_ += '[';
      for (size_t i = 0; i < elements.size(); ++i) {
        const Node& element = elements[i];
        // Dropping the element would shift the positions of those after it, so the write fails
        // instead.
        if (element.is(NodeKind::Null)) return fail("TOML has no null, which an array holds here");
        if (lines)
          out_ += "\n    ";
        else if (i > 0)
          out_ += ", ";
        TRY(inline_value(element, false));
        // The last element gets a comma too, which TOML allows in arrays.
        if (lines) out_ += ',';
      }
      out_ += lines ? "\n]" : "]";
    }
    return {};
  }

  TomlArrays arrays_;
  std::string out_;
};

}  // namespace

Result<std::string> to_toml(AnyRef value, TomlArrays arrays) {
  TreeSink sink;
  write(value, sink);
  Node root = sink.take();
  // The layout expects a named member in every child, which only a table's children are, so other
  // roots stop here.
  if (!root.is(NodeKind::Table)) return fail("a TOML document is a table, which this value is not");
  Layout layout(arrays);
  TRY(layout.table(root, ""));
  return layout.take();
}

}  // namespace corvel::record
