/*
 * Lays out the help of a node as text. `sections_of` gathers subcommands and arguments into
 * sections of rows, `render_sections` sets those in two columns, and `render_help` fills the
 * results into the command's own template or the default one. Empty sections stay in the list
 * until rendering, so that the first three can be reached by position.
 */
#include "corvel-args/help.hpp"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::args {
namespace {

constexpr std::string_view DEFAULT_TEMPLATE =
    "{about-with-newline}\n{usage-heading} {usage}\n\n{all-args}{after-help}";

constexpr size_t MARGIN = 2;
constexpr size_t GUTTER = 2;

// Where less than this is left beside the labels, the texts go below them.
constexpr size_t MIN_TEXT_WIDTH = 30;
constexpr size_t STACKED_INDENT = 10;

struct Row {
  std::string label;
  std::string text;
};

struct Section {
  std::string heading;
  std::vector<Row> rows;
};

// Breaks at spaces only, and keeps the text's own line breaks and spacing.
std::vector<std::string> wrap(std::string_view text, size_t width) {
  std::vector<std::string> wrapped;
  for (std::string_view line : lines(text)) {
    std::string current;
    for (std::string_view word : split(line, " ")) {
      // `current` already ends in a space, so the sum is the width of the line with the word on
      // it. At width 10, "aaaa " and "bbbbb" make exactly 10 and stay together. A line that holds
      // only indentation is not broken, so a word wider than the limit runs over instead of
      // leaving an empty line above it.
      if (!trim(current).empty() && display_width(current) + display_width(word) > width) {
        wrapped.emplace_back(trim_end(current));
        current.clear();
      }
      current += word;
      current += ' ';
    }
    wrapped.emplace_back(trim_end(current));
  }
  return wrapped;
}

std::string render_rows(const std::vector<Row>& rows, size_t width) {
  size_t label_width = 0;
  for (const Row& row : rows) label_width = std::max(label_width, display_width(row.label));

  size_t indent = MARGIN + label_width + GUTTER;
  // With a longest label of 20 columns the indent is 24, so the texts go below the labels in any
  // width under 54.
  bool stacked = width < indent + MIN_TEXT_WIDTH;
  if (stacked) indent = STACKED_INDENT;

  std::string out;
  for (const Row& row : rows) {
    std::string lead = std::string(MARGIN, ' ') + row.label;
    // Emptying `lead` here makes the text start on a line of its own, padded from column 0. It
    // also keeps the subtraction below from wrapping round when a stacked label is wider than the
    // indent.
    if (stacked || row.text.empty()) out += std::exchange(lead, "") + '\n';

    // A width smaller than the indent counts as 0, and `wrap` then breaks at every word.
    for (const std::string& line : wrap(row.text, saturating_sub(width, indent))) {
      // Only the first line still has the label in `lead`; later ones get the full indent. Empty
      // lines are not padded, so they carry no trailing spaces.
      if (!line.empty()) lead.append(indent - display_width(lead), ' ');
      out += std::exchange(lead, "") + line + '\n';
    }
  }
  return out;
}

std::string render_sections(std::span<const Section> sections, size_t width) {
  std::vector<std::string> blocks;
  for (const Section& section : sections) {
    if (section.rows.empty()) continue;
    blocks.push_back(fmt::format("{}:\n{}", section.heading, render_rows(section.rows, width)));
  }
  // Each block already ends its last line, so the joining newline shows as an empty line between
  // sections.
  return join(blocks, "\n");
}

void add_note(std::string& text, std::string_view kind, std::string_view note) {
  // Callers pass their notes without checking, and an empty one adds nothing.
  if (note.empty()) return;
  text += fmt::format("{}[{}: {}]", text.empty() ? "" : " ", kind, note);
}

Section commands_section(const Command& command) {
  Section section{.heading = "Commands"};
  for (const Command* subcommand : command.visible_subcommands()) {
    Row row{std::string(subcommand->name()), std::string(subcommand->about())};
    add_note(row.text, "aliases", join(subcommand->aliases(), ", "));
    section.rows.push_back(std::move(row));
  }
  // Hidden children count here, so a group that hides them all still lists `help`. A command
  // without children gets no row, and its section is dropped when rendered.
  if (command.has_subcommands()) {
    section.rows.push_back({"help", "Print this message or the help of the given subcommand(s)"});
  }
  return section;
}

std::string argument_label(const Definition& argument) {
  if (argument.is_positional() || argument.long_name.empty()) return argument.display();
  // Four spaces take the place of "-p, ", so that long names line up whether or not they have a
  // letter.
  if (argument.short_name == 0) return "    " + argument.display();
  return fmt::format("-{}, {}", argument.short_name, argument.display());
}

std::string argument_text(const Definition& argument, HelpLength length) {
  bool is_long = length == HelpLength::Long;
  std::string text = is_long && !argument.long_help.empty() ? argument.long_help : argument.help;

  if (const auto& value = argument.default_value) {
    // Quotes make an empty default visible and show where one with spaces ends.
    add_note(text, "default", value->empty() || value->contains(' ') ? quote(*value) : *value);
  }
  add_note(text, "aliases",
           join(argument.aliases, ", ", [](const std::string& alias) { return "--" + alias; }));

  auto has_help = [](const Choice& choice) { return !choice.help.empty(); };
  // Choices get a line each only in long help, and only if one of them has a text of its own.
  // Otherwise their names go in one bracketed note.
  if (!is_long || std::ranges::none_of(argument.choices, has_help)) {
    add_note(text, "possible values", join(argument.choice_names(), ", "));
    return text;
  }
  text += text.empty() ? "Possible values:" : "\nPossible values:";
  for (const Choice& choice : argument.choices) {
    text += fmt::format("\n- {}{}{}", choice.name, has_help(choice) ? ": " : "", choice.help);
  }
  return text;
}

// The sections of every help, by position; those of the command's own headings follow.
enum { COMMANDS, ARGUMENTS, OPTIONS, FIRST_OWN_HEADING };

std::vector<Section> sections_of(const Node& node, HelpLength length) {
  // The order must match the enum above, which serves as the index.
  std::vector<Section> sections{commands_section(node.command()), {"Arguments"}, {"Options"}};

  std::vector<const Definition*> arguments = node.positionals();
  arguments.insert(arguments.end(), node.options().begin(), node.options().end());
  for (const Definition* argument : arguments) {
    if (argument->hidden) continue;

    auto section = sections.begin() + (argument->is_positional() ? ARGUMENTS : OPTIONS);
    if (!argument->heading.empty()) {
      // The search includes the fixed sections, so an argument with the heading "Options" joins
      // the usual options.
      section = std::ranges::find(sections, argument->heading, &Section::heading);
    }
    // `insert` may move the whole vector, so its result replaces the old iterator.
    if (section == sections.end()) section = sections.insert(section, {argument->heading});
    section->rows.push_back({argument_label(*argument), argument_text(*argument, length)});
  }

  sections[OPTIONS].rows.push_back({"-h, --help", "Print help"});
  if (!node.command().version().empty()) {
    sections[OPTIONS].rows.push_back({"-V, --version", "Print version"});
  }
  return sections;
}

// One pass, so that braces in the texts put in are never taken for placeholders.
std::string fill(std::string_view layout, std::span<const Row> placeholders) {
  std::string out;
  while (!layout.empty()) {
    auto found = std::ranges::find_if(placeholders, [&](const Row& placeholder) {
      return layout.starts_with(placeholder.label);
    });
    bool is_literal = found == placeholders.end();
    out += is_literal ? layout.substr(0, 1) : found->text;
    // Text that matches no placeholder is copied a byte at a time, unknown names in braces
    // included. Every label must be non-empty, or the loop would not advance.
    layout.remove_prefix(is_literal ? 1 : found->label.size());
  }
  return out;
}

}  // namespace

size_t terminal_width() {
  winsize size{};
  // The call fails when standard output is not a terminal, and a terminal may report 0 columns.
  // Both count as unlimited.
  bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
  return known ? size.ws_col : UNLIMITED_WIDTH;
}

std::string render_help(const Node& node, HelpLength length, size_t width) {
  const Command& command = node.command();
  std::string about(length == HelpLength::Long ? command.long_about() : command.about());

  std::vector<Section> sections = sections_of(node, length);
  // Unlike {all-args}, this leaves out commands and positionals and gives the plain options no
  // heading, so a template can supply its own.
  std::string options = render_rows(sections[OPTIONS].rows, width) + '\n' +
                        render_sections(std::span(sections).subspan(FIRST_OWN_HEADING), width);

  const Row placeholders[] = {
      {"{about-with-newline}", join(wrap(about, width), "\n") + '\n'},
      {"{usage-heading}", "Usage:"},
      {"{usage}", node.usage()},
      {"{all-args}", render_sections(sections, width)},
      {"{options}", options},
      {"{after-help}", ""},
  };
  std::string layout(command.help_template() ? command.help_template()(command) : DEFAULT_TEMPLATE);
  // Trimming removes the empty lines that an empty about text or {after-help} leaves at the ends,
  // and the format puts back one final newline.
  return fmt::format("{}\n", trim(fill(layout, placeholders)));
}

}  // namespace corvel::args
