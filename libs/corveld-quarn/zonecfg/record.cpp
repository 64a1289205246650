/*
 * Keeps a zone's configuration in memory by interpreting zonecfg scripts and writing the result
 * back as one. ZoneRecord::apply splits a script into statements and feeds them in order to an
 * Editor, which works on copies of the global properties and resources. Values are stored without
 * their quotes; export_text adds quotes again where they are needed. Lookups return views into the
 * record's own strings, so they last only until it is next changed.
 */
#include "corveld-quarn/zonecfg/record.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn::zonecfg {
namespace {

constexpr std::string_view ADD_PROPERTY = "add property";

/// Without one pair of surrounding double quotes; a lone quote stays.
std::string_view unquote(std::string_view text) {
  // The length test matters for a lone quote, which both starts and ends with one and would make
  // the substring length wrap around.
  if (text.size() >= 2 && text.starts_with('"') && text.ends_with('"')) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

/// The (name, value) of an "add property" line or statement.
std::optional<std::pair<std::string_view, std::string_view>> added_property(std::string_view line) {
  if (!line.starts_with(ADD_PROPERTY)) return std::nullopt;
  return parse_property(line.substr(ADD_PROPERTY.size()));
}

std::optional<std::string_view> first_value(const Properties& properties, std::string_view key) {
  const auto it = std::ranges::find(properties, key, &Properties::value_type::first);
  if (it == properties.end()) return std::nullopt;
  return it->second;
}

// Holds views into the statement being run, so it must not outlive it.
struct Selection {
  std::string_view kind;
  std::vector<Selector> selectors;
};

Selection selection(std::string_view rest) {
  Selection read;
  const std::vector<std::string_view> words = split_whitespace(rest);
  if (words.empty()) return read;
  read.kind = words.front();
  for (size_t i = 1; i < words.size(); ++i) {
    // A word without "=" is ignored. For example, "net physical=net0" gives the kind net and one
    // selector, (physical, net0).
    if (const auto halves = split_once(words[i], "=")) read.selectors.push_back(*halves);
  }
  return read;
}

/// The rest without a leading "-F", and whether it had one.
std::pair<std::string_view, bool> forced(std::string_view rest) {
  // Trims again after the flag, so that "-F net" leaves "net" as the kind.
  if (const auto after = strip_prefix(rest, "-F")) return {trim(*after), true};
  return {rest, false};
}

// A small state machine: with no resource open, statements act on the whole zone; once add or
// select opens one, they act on it until end.
class Editor {
 public:
  Editor(Properties globals, std::vector<Resource> resources)
      : globals_(std::move(globals)), resources_(std::move(resources)) {}

  Result<> run(std::string_view statement) {
    // A statement without a space, such as "end", is all verb and has an empty rest.
    const auto halves = split_once(statement, " ");
    const std::string_view verb = halves ? halves->first : statement;
    const std::string_view rest = halves ? trim(halves->second) : std::string_view{};
    const auto unsupported = [&] { return invalid(statement, "unsupported statement"); };

    // This branch must come first, since set, add and remove mean something else inside a
    // resource, and create or select is refused there.
    if (open_) {
      Resource& resource = resources_[*open_];
      if (verb == "set") return set(resource.properties, rest, statement);
      if (verb == "add") {
        add_line(resource, statement);
        return {};
      }
      if (verb == "remove") return remove_property(resource, rest, statement);
      if (verb == "end") {
        open_.reset();
        return {};
      }
      return unsupported();
    }

    if (verb == "create") {
      // Whatever follows "create", the zone starts again from nothing.
      globals_.clear();
      resources_.clear();
      return {};
    }
    if (verb == "set") return set(globals_, rest, statement);
    if (verb == "add") {
      resources_.push_back(Resource{.kind = std::string(rest)});
      // An index stays correct when the vector reallocates, where a pointer would not.
      open_ = resources_.size() - 1;
      return {};
    }
    if (verb == "select") {
      const Selection wanted = selection(rest);
      // If several resources match, the first one is opened.
      const auto it = std::ranges::find_if(
          resources_, [&](const Resource& r) { return r.matches(wanted.kind, wanted.selectors); });
      if (it == resources_.end()) return invalid(statement, "no such resource");
      open_ = static_cast<size_t>(it - resources_.begin());
      return {};
    }
    if (verb == "remove") {
      const auto [what, force] = forced(rest);
      const Selection wanted = selection(what);
      // Removes every match, so a kind without selectors clears all resources of that kind. With
      // -F, finding none is no error.
      const size_t removed = std::erase_if(
          resources_, [&](const Resource& r) { return r.matches(wanted.kind, wanted.selectors); });
      if (removed == 0 && !force) return invalid(statement, "no such resource");
      return {};
    }
    // Accepted without effect, because apply stores the result itself once the whole script has
    // run.
    if (verb == "exit" || verb == "verify" || verb == "commit") return {};
    return unsupported();
  }

  bool resource_open() const { return open_.has_value(); }
  Properties& globals() { return globals_; }
  std::vector<Resource>& resources() { return resources_; }

 private:
  static void add_line(Resource& resource, std::string_view statement) {
    // A property line is rewritten in one form with its value in quotes, so (name=x, value=5) is
    // kept as (name=x,value="5"). Any other line is kept as written.
    if (const auto parsed = added_property(statement)) {
      resource.lines.push_back(
          fmt::format("add property (name={},value=\"{}\")", parsed->first, parsed->second));
    } else {
      resource.lines.emplace_back(statement);
    }
  }

  static Result<> remove_property(Resource& resource, std::string_view rest,
                                  std::string_view statement) {
    if (rest.size() < 2) return invalid(statement, "unsupported statement");
    const auto [what, force] = forced(rest);
    const auto target = strip_prefix(what, "property").and_then([](std::string_view after) {
      return parse_property(after);
    });
    if (!target) return invalid(statement, "unsupported statement");
    // Compares parsed pairs, not text, so quoting and spacing in the statement do not matter. A
    // line that is not a property parses to nothing and never equals the target.
    const size_t removed = std::erase_if(
        resource.lines, [&](const std::string& line) { return added_property(line) == target; });
    if (removed == 0 && !force) return invalid(statement, "no such property");
    return {};
  }

  Properties globals_;
  std::vector<Resource> resources_;
  // Set by add and select and cleared by end. Statements that erase resources are only reached
  // while it is empty, so it cannot point past the list.
  std::optional<size_t> open_;
};

}  // namespace

bool Resource::matches(std::string_view wanted, const std::vector<Selector>& selectors) const {
  if (kind != wanted) return false;
  // Every selector must be met by some property. With no selectors the kind alone decides. Only
  // the selector's value needs unquoting, as set already stored the property without quotes.
  return std::ranges::all_of(selectors, [&](const Selector& selector) {
    return std::ranges::any_of(properties, [&](const auto& property) {
      return property.first == selector.first && property.second == unquote(selector.second);
    });
  });
}

std::optional<std::string_view> ResourceView::get(std::string_view key) const {
  return first_value(resource_->properties, key);
}

std::optional<std::string_view> ResourceView::property(std::string_view name) const {
  for (const std::string& line : resource_->lines) {
    const auto parsed = added_property(line);
    if (parsed && parsed->first == name) return parsed->second;
  }
  return std::nullopt;
}

Result<> ZoneRecord::apply(std::string_view script) {
  // The editor gets copies, so a statement that fails halfway leaves this record untouched.
  Editor editor(globals, resources);
  for (const std::string& statement : statements(script)) TRY(editor.run(statement));
  // A script must close what it opens; otherwise nothing of it is kept.
  if (editor.resource_open()) return invalid(trim(script), "resource left open");
  globals = std::move(editor.globals());
  resources = std::move(editor.resources());
  return {};
}

std::string ZoneRecord::export_text() const {
  // Beginning with create makes the text complete in itself: applying it to another record first
  // clears what that one held.
  std::string text = "create -b\n";
  const auto set_lines = [&](const Properties& properties) {
    for (const auto& [key, value] : properties)
      text += fmt::format("set {}={}\n", key, quote(value));
  };
  set_lines(globals);
  for (const Resource& resource : resources) {
    text += fmt::format("add {}\n", resource.kind);
    set_lines(resource.properties);
    // These lines were put in their final form when they were added, so they go out unchanged.
    for (const std::string& line : resource.lines) text.append(line) += '\n';
    text += "end\n";
  }
  return text;
}

std::optional<std::string_view> ZoneRecord::global(std::string_view key) const {
  return first_value(globals, key);
}

std::optional<std::string_view> ZoneRecord::attr(std::string_view name) const {
  for (const Resource& resource : resources) {
    // An attr resource without a name is passed over too, since an empty optional equals no name.
    // The first match decides, even if it has no value.
    if (resource.kind != "attr" || first_value(resource.properties, "name") != name) continue;
    return first_value(resource.properties, "value");
  }
  return std::nullopt;
}

std::vector<ResourceView> ZoneRecord::of_kind(std::string_view kind) const {
  std::vector<ResourceView> views;
  for (const Resource& resource : resources) {
    // The views refer to resources inside this record, so a later apply, which replaces the list,
    // invalidates them.
    if (resource.kind == kind) views.emplace_back(resource);
  }
  return views;
}

std::optional<std::pair<std::string_view, std::string_view>> parse_property(std::string_view text) {
  text = trim(text);
  if (text.size() < 2 || !text.starts_with('(') || !text.ends_with(')')) return std::nullopt;
  // Splits at the first comma, so a value may hold more of them: (name=x,value="a,b") gives x and
  // a,b. The name has to come before the value.
  const auto halves = split_once(text.substr(1, text.size() - 2), ",");
  if (!halves) return std::nullopt;
  const auto name = strip_prefix(trim(halves->first), "name=");
  const auto value = strip_prefix(trim(halves->second), "value=");
  if (!name || !value) return std::nullopt;
  return std::pair{unquote(trim(*name)), unquote(trim(*value))};
}

Result<> set(Properties& properties, std::string_view body, std::string_view statement) {
  // Splits at the first "=", so a value may contain others.
  const auto halves = split_once(body, "=");
  if (!halves) return invalid(statement, "expected set <prop>=<value>");
  const std::string_view key = trim(halves->first);
  const std::string_view value = unquote(trim(halves->second));
  // An existing key is overwritten where it stands, which keeps keys unique within a list and
  // their order stable in the exported text.
  const auto it = std::ranges::find(properties, key, &Properties::value_type::first);
  if (it != properties.end()) {
    it->second = value;
  } else {
    properties.emplace_back(key, value);
  }
  return {};
}

std::string quote(std::string_view value) {
  // Without quotes an empty value would leave nothing after the "=".
  if (value.empty()) return "\"\"";
  std::string_view rest = value;
  while (!rest.empty()) {
    // Reads whole characters rather than bytes, so whitespace beyond ASCII counts as well. One
    // special character is enough to quote the entire value: net0 stays bare, while a;b becomes
    // "a;b" and is not split when read back.
    const char32_t c = pop_char(rest);
    if (is_whitespace(c) ||
        std::u32string_view(U"\";=()[],").find(c) != std::u32string_view::npos) {
      return fmt::format("\"{}\"", value);
    }
  }
  return std::string(value);
}

Error invalid(std::string_view statement, std::string_view reason) {
  // Puts the reason before the offending statement, as in "no such resource: select net
  // physical=net9".
  return quarn_error(QuarnError::ZoneConfiguration{fmt::format("{}: {}", reason, statement)});
}

}  // namespace corvel::quarn::zonecfg
