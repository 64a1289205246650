/*
 * Helpers that put an interview into a known state and type at it through the same key decoder as
 * the real terminal. File paths are relative, so the tests depend on their working directory.
 */
#include "corvel-config-tui/tests/driving.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-config-tui/app/edit.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config::tui::test {

record::Value json(std::string_view text) {
  return *record::from_json(replace_all(text, "'", "\""));
}

record::Value json_file(const Path& path) {
  return *record::from_json(*read_file(path));
}

FactsContext example_facts() {
  return {*facts_from_text(*read_file("../../examples/multi-node/facts.json")), "facts.json"};
}

App fresh(Mode mode) {
  App app;
  // No mode is chosen at first, so mode n takes n + 1 presses.
  type(app, repeat(RIGHT, static_cast<size_t>(mode) + 1));
  return app;
}

App loaded_genesis() {
  App app = App::from_seed(*seed_from(json_file("tests/genesis.json")), "genesis.json", {});
  app.state.facts = example_facts();
  return app;
}

std::vector<Key> keys_of(std::string_view bytes) {
  size_t at = 0;
  // Shared with `decode_key`, which takes the rest of a sequence from it. The end of the text acts
  // as the timeout does, so a final Esc stands alone.
  auto next = [&] { return at < bytes.size() ? std::optional(bytes[at++]) : std::nullopt; };

  std::vector<Key> keys;
  while (auto first = next()) keys.push_back(decode_key(*first, next));
  return keys;
}

void type(App& app, std::string_view bytes) {
  for (Key key : keys_of(bytes)) app.on_key(key);
}

void type_at(App& app, FieldId id, std::string_view bytes) {
  for (app.state.step = 0; app.state.step < app.state.steps().size(); ++app.state.step) {
    // Returning here keeps `step` at the one that lists the field.
    if (focus_field(app.state, id)) return type(app, bytes);
  }
  ADD_FAILURE() << "no step lists field " << static_cast<int>(id.field);
}

}  // namespace corvel::config::tui::test
