#include "corvel-config-tui/shell/shell.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-tui/draw/screen.hpp"
#include "corvel-config-tui/shell/signal_guard.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

namespace corvel::config::tui::shell {
namespace {

/// How long the rest of a key's spelling may take to arrive, and so how long a lone Esc waits.
constexpr int SEQUENCE_MILLISECONDS = 50;

constexpr short BRIGHT_BLACK = 8;

/// Empty when the terminal lacks the capability.
std::string capability(const char* name) {
  const char* bytes = tigetstr(name);
  return bytes ? bytes : "";
}

void define_colors() {
  if (start_color() == ERR) return;

  short background = use_default_colors() == OK ? -1 : COLOR_BLACK;
  auto define = [&](Color color, short number) {
    init_pair(static_cast<short>(color), number, background);
  };
  define(Color::Red, COLOR_RED);
  define(Color::Yellow, COLOR_YELLOW);
  define(Color::Blue, COLOR_BLUE);
  define(Color::Cyan, COLOR_CYAN);
  define(Color::Gray, BRIGHT_BLACK);
}

attr_t attributes_of(Style style) {
  bool lacks_gray = style.color == Color::Gray && COLORS <= BRIGHT_BLACK;
  attr_t attributes = lacks_gray ? A_DIM : COLOR_PAIR(static_cast<int>(style.color));
  if (style.is_bold) attributes |= A_BOLD;
  if (style.is_italic) attributes |= A_ITALIC;
  if (style.is_underlined) attributes |= A_UNDERLINE;
  return attributes;
}

/// The terminal in full-screen mode, from `open` until the object goes.
class Terminal {
 public:
  Terminal() {
    // Curses drops every glyph beyond ASCII unless the locale says UTF-8.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }

  ~Terminal() {
    if (screen_) close();
    std::setlocale(LC_CTYPE, locale_.c_str());
  }

  Result<> open() {
    if (!isatty(STDIN_FILENO)) {
      keyboard_.reset(std::fopen("/dev/tty", "re"));
      if (!keyboard_) return last_os_error().context("open /dev/tty");
    }

    // Unlike initscr, newterm does not end the process over a TERM that it does not know.
    screen_ = newterm(nullptr, stdout, keyboard_ ? keyboard_.get() : stdin);
    if (!screen_ || capability("cup").empty()) {
      auto type = env_var("TERM").value_or("");
      return fail("cannot draw on a terminal of type {}; set TERM", quote(type));
    }

    signals_.set_farewell(capability("sgr0") + capability("cnorm") + capability("rmcup"));
    if (raw() == ERR || noecho() == ERR) return last_os_error().context("enter raw mode");
    cursor_hidden_ = curs_set(0) != ERR;
    define_colors();
    return {};
  }

  Result<> show(const App& app) {
    Grid grid = draw(app, COLS, LINES);
    erase();
    for (int y = 0; y < LINES; ++y) {
      for (int x = 0; x < COLS; ++x) {
        const Cell& cell = grid.at(x, y);
        attrset(attributes_of(cell.style));
        mvaddstr(y, x, cell.glyph.c_str());
      }
    }
    if (refresh() == ERR) return last_os_error().context("draw the interview");
    return {};
  }

  /// Waits for a key. A resize counts as one that means nothing, so a new frame follows it.
  Result<Key> read_key() {
    errno = 0;
    timeout(-1);
    int first = getch();
    if (first == ERR && errno != EINTR) return fail("the terminal was closed");
    if (!is_byte(first)) return Key{};

    timeout(SEQUENCE_MILLISECONDS);
    return decode_key(static_cast<char>(first), []() -> std::optional<char> {
      int next = getch();
      while (next == KEY_RESIZE) next = getch();
      return is_byte(next) ? std::optional<char>(next) : std::nullopt;
    });
  }

 private:
  static bool is_byte(int code) { return code >= 0 && code <= 0xFF; }

  void close() {
    bool cursor_lost = cursor_hidden_ && curs_set(1) == ERR;
    if (endwin() == ERR) complain(fmt::format("Failed to restore terminal: {}", last_os_error()));
    if (cursor_lost) complain(fmt::format("Failed to show the cursor: {}", last_os_error()));
    delscreen(screen_);
  }

  static void complain(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

  SignalGuard signals_;
  std::string locale_ = std::setlocale(LC_CTYPE, nullptr);
  std::unique_ptr<FILE, int (*)(FILE*)> keyboard_{nullptr, std::fclose};
  SCREEN* screen_ = nullptr;
  bool cursor_hidden_ = false;
};

}  // namespace

Result<> run(App& app) {
  if (!isatty(STDOUT_FILENO)) {
    return fail("stdout is not a terminal — the interview is an interactive TUI");
  }

  Terminal terminal;
  TRY(terminal.open());
  while (!app.quit) {
    TRY(terminal.show(app));
    app.on_key(TRY(terminal.read_key()));
  }
  return {};
}

}  // namespace corvel::config::tui::shell
