// A small command tree with everything that completion must cope with, for test_completion.py.
#include "corvel-args/parser.hpp"
#include "corvel-cli-core/completion.hpp"

namespace {

using namespace corvel;
using namespace corvel::args;

// Gives handlers the root command, which completion needs to print a script for the whole tree.
struct Context {
  const Command& root;
};

struct Globals {
  std::optional<std::string> endpoint, format;
  bool json = false;

  void declare(Args& a) {
    a.add(endpoint, "--endpoint <URL>").global();
    a.add(format, "--format <FORMAT>").one_of({"table", "json", "yaml"}).global();
    // The help text is full of characters that shells treat specially, so a script that fails to
    // escape them breaks.
    a.add(json, "-j, --json", R"(It's "quoted": `false` $(false) [x] \)").global();
  }
};

struct Export {
  std::optional<std::string> format;
  std::optional<std::filesystem::path> file;
  bool fast = false;

  void declare(Args& a) {
    // Same name as the global --format but with other choices: after export, the values are tar
    // and zip, not table, json and yaml.
    a.add(format, "--format <FORMAT>").one_of({"tar", "zip"});
    a.add(file, "--file <FILE>");
    a.add(fast, "--fast").hidden();
  }
};

struct Completion {
  cli::Shell shell{};

  void declare(Args& a) { a.add(shell, "<SHELL>"); }
};

Result<> list(Context&) {
  return {};
}

Result<> export_(Context&, const Export&) {
  return {};
}

Result<> completion(Context& context, const Completion& args) {
  return cli::print_completion(args.shell, context.root);
}

// Covers an alias, a command without a description and a hidden one; leak shares the handler of
// list because only its visibility matters.
constexpr Command INSTANCE_COMMANDS[] = {
    command<list>("list", "List a node's instances").alias("ls"),
    command<export_>("export"),
    command<list>("leak").hidden(),
};
constexpr Command COMMANDS[] = {
    group("instance", "Manage instances", INSTANCE_COMMANDS).alias("vm"),
    command<completion>("completion"),
};
constexpr Command ROOT = group("completion-sample", "", COMMANDS).arguments<Globals>();

}  // namespace

int main(int argc, char** argv) {
  auto invocation = parse(ROOT, argc, argv);
  // What print returns becomes the exit status when parsing does not yield a command to run.
  if (!invocation) return invocation.error().print();

  Context context{ROOT};
  return invocation->run(context) ? 0 : 1;
}
