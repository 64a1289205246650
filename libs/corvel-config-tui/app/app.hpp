// The interview as an application: its state, where the document came from and where it goes, and
// what each key does. It knows nothing of terminals.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-config-tui/app/key.hpp"
#include "corvel-config-tui/document/seed.hpp"

namespace corvel::config::tui {

enum class Modal { None, ConfirmQuit, ShowLoadReport, ConfirmLossySave };

struct App {
  struct Loaded {
    std::string origin;  ///< A path, or a label such as "cluster intent revision 3".
    LoadReport report;
  };

  struct Saved {
    Path path;
    std::string words;
  };

  InterviewState state;
  std::optional<Path> out;
  std::optional<Loaded> loaded;
  std::optional<Saved> saved;
  std::optional<std::string> save_error;
  Modal modal = Modal::None;
  bool quit = false;

  /// Saving writes nothing: it sets `accepted` and ends the interview, and the caller proposes the
  /// document.
  bool accept_mode = false;
  bool accepted = false;

  /// These open on the review step, under the load report unless the document loads without loss.
  static App from_seed(Seed seed, std::string origin, std::optional<Path> out);
  static App from_seed_for_accept(Seed seed, std::string origin);

  void on_key(Key key);

  /// Asks first when the document that it replaces has parts that would be lost.
  void save();
  void complete_save();

  Path out_path() const;
  std::string_view save_verb() const { return accept_mode ? "propose" : "save"; }
};

}  // namespace corvel::config::tui
