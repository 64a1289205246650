// Driving the interview as an operator does, by the bytes of keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-tui/app/app.hpp"
#include "corvel-config-tui/app/fields.hpp"

namespace corvel::config::tui::test {

inline const std::string RIGHT = "\x1b[C";
inline const std::string LEFT = "\x1b[D";
inline const std::string HOME = "\x1b[H";
inline const std::string PAGE_UP = "\x1b[5~";
inline const std::string ESC = "\x1b";

inline std::string ctrl(char letter) {
  return {static_cast<char>(letter - 'a' + 1)};
}

/// JSON with single quotes in the place of double ones.
record::Value json(std::string_view text);
record::Value json_file(const Path& path);

/// The founder of examples/multi-node, which is also the first node of genesis.json.
FactsContext example_facts();

/// A new interview in which the mode has been chosen.
App fresh(Mode mode);

/// genesis.json, which loads without loss, with those facts.
App loaded_genesis();

std::vector<Key> keys_of(std::string_view bytes);
void type(App& app, std::string_view bytes);

/// Goes to the step that has the field, focuses it, and types.
void type_at(App& app, FieldId id, std::string_view bytes);

}  // namespace corvel::config::tui::test
