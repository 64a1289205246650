/*
 * Builds the command tree that the tests parse against. Each argument struct binds its fields to
 * options in `declare`, and each handler writes the fields it received into the caller's string.
 * The command tables join handlers to names, and ROOT joins the tables. The tests compare those
 * strings literally, so a change to a handler's format or to a declared text has to be matched
 * there.
 */
#include "corvel-args/tests/sample.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/table.hpp"

namespace corvel::args::sample {

enum class Provider { Mail, LiveChat };
CORVEL_DESCRIBED_ENUM(Provider);
// The name has two spellings: the command line takes `live-chat` and refuses `live_chat`, while
// formatting the value gives `live_chat`.
CORVEL_ENUM(Provider, MEMBER(Mail, "mail").doc("By post"), MEMBER(LiveChat, "live_chat"));

namespace {

using Text = std::optional<std::string>;
using Texts = std::vector<std::string>;

struct Confirm {
  bool dry_run = false;
  bool yes = false;

  void declare(Args& a) {
    a.heading("Confirmation");
    a.add(dry_run, "-n, --dry-run", "Print the plan");
    a.add(yes, "-y, --yes").alias("--force");
  }
};

// Doubling makes it visible that this parser ran and not the standard one for int. On bad digits
// TRY returns early, with "no size" put before the cause.
Result<int> parse_doubled(std::string_view text) {
  return 2 * TRY(parse_int<int>(text).context("no size"));
}

struct Create {
  std::string name, description;
  // An optional tells an absent option from a given one; the handler prints `-` for absent.
  std::optional<std::uint8_t> copies;
  std::vector<int> sizes;
  std::optional<Texts> tags;
  std::optional<bool> shared;

  void declare(Args& a) {
    ++create_declarations;
    a.add(name, "--name <NAME>", "What to call the VPC in every listing that shows it");
    a.add(description, "--description <TEXT>").defaults_to("");
    a.add(copies, "--copies <N>", "Copies").long_help("Copies, one to three").range(1, 3);
    // Without `allow_hyphen_values` the `-1` in `--size -1` would be taken for an option, as
    // `--sort -name` shows by being refused.
    a.add(sizes, "--size <SIZE>", "A size", parse_doubled).allow_hyphen_values();
    a.add(tags, "--tag <TAG>").delimiter(',').hidden();
    a.add(shared, "--shared <BOOL>");
  }
};

// The quotes and brackets keep an empty text or list visible in the result.
Result<> create(std::string& seen, const Create& args) {
  seen = fmt::format("{} '{}' {} [{}] {} {}", args.name, args.description,
                     text_or(args.copies, "-"), join(args.sizes, " "),
                     args.tags ? join(*args.tags, "+") : "-", text_or(args.shared, "-"));
  return {};
}

struct Delete {
  Confirm confirm;
  std::string vpc;
  Text resume;

  void declare(Args& a) {
    a.flatten(confirm);
    a.add(vpc, "<VPC>", "Its name");
    // Naming the flattened struct covers the flags in it, so `-y --resume f` is refused. The
    // conflict with `vpc` also frees `--resume` from needing a name.
    a.add(resume, "--resume <FILE>").conflicts_with(vpc, confirm);
  }
};

Result<> remove(std::string& seen, const Delete& args) {
  seen = fmt::format("delete {} n={} y={}", args.vpc, args.confirm.dry_run, args.confirm.yes);
  return {};
}

Result<> list(std::string& seen) {
  seen = "list";
  return {};
}

struct Exec {
  Texts targets, words;
  bool all = false;
  std::optional<std::filesystem::path> script;
  std::uint64_t timeout = 0;

  void declare(Args& a) {
    // Rules refer to fields, not to option names, so `all` can be mentioned before the line that
    // adds it.
    a.add(targets, "<CN>").required_unless(all).conflicts_with(all);
    a.add(all, "--all");
    a.add(script, "--script <FILE>");
    // This option shares its name with the global one and hides it after `exec`; the two fill
    // separate fields.
    a.add(timeout, "--timeout <TIMEOUT>").defaults_to(300);
    a.add(words, "<COMMAND>").after_dashes();
  }
};

Result<> exec(std::string& seen, const Exec& args) {
  seen = fmt::format("[{}] [{}] {}", join(args.targets, " "), join(args.words, " "), args.timeout);
  return {};
}

struct Login {
  std::optional<Uuid> silo;
  Text realm, issuer, user, domain;
  Provider provider{};
  bool sso = false;

  void declare(Args& a) {
    a.add(silo, "--silo <UUID>");
    a.add(realm, "--realm <REALM>");
    // Both together are refused as a conflict, and neither is refused as a missing argument that
    // names the pair.
    a.exactly_one_of(silo, realm);
    a.add(sso, "--sso").conflicts_with(user);
    a.add(user, "--user <USER>");
    a.add(issuer, "--issuer <URL>").needs(sso);
    a.add(provider, "--provider <PROVIDER>").defaults_to(Provider::Mail);
    // Only a typed `mail` calls for the domain; the default of the line above does not.
    a.add(domain, "--domain <DOMAIN>").required_if(provider, "mail");
  }
};

Result<> login(std::string& seen, const Login& args) {
  seen = fmt::format("login {} {}", text_or(args.silo, "-"), args.provider);
  return {};
}

struct Pool {
  std::string name;

  void declare(Args& a) {
    a.add(name, "--pool <POOL>").one_of({"main", "fast"}).defaults_to("main");
  }
};

// `pool` is borrowed from the command above, so `--pool` is written before `grow`. The handler
// dereferences it unchecked, which requires this command to be mounted below one whose arguments
// are a Pool.
struct Grow {
  const Pool* pool = nullptr;
  double factor = 0;

  void declare(Args& a) {
    a.inherit(pool);
    a.add(factor, "<FACTOR>");
  }
};

Result<> pool_status(std::string& seen, const Pool& args) {
  seen = "status " + args.name;
  return {};
}

Result<> pool_grow(std::string& seen, const Grow& args) {
  seen = fmt::format("grow {} {}", args.pool->name, args.factor);
  return {};
}

// `debug` is missing from the help but still runs. The condition on `realm` is a function, so it
// is evaluated when help is rendered and can change between two calls.
constexpr Command VPC_COMMANDS[] = {
    command<list>("list", "List VPCs").alias("ls"),
    command<create>("create", "Create a VPC").details("It starts {usage} empty."),
    command<remove>("delete", "Delete a VPC").alias("rm"),
    command<list>("debug").hidden(),
    command<list>("realm").hidden_unless([] { return realm_is_shown; }),
};
constinit const Command VPC = group("vpc", "Manage VPCs", VPC_COMMANDS).alias("net");

constexpr Command POOL_COMMANDS[] = {command<pool_grow>("grow")};

// `runs` lets `pool` stand without a subcommand, where a plain group such as `vpc` refuses.
constexpr Command COMMANDS[] = {
    mount(VPC),
    command<exec>("exec"),
    command<login>("login"),
    group("pool", "Pools", POOL_COMMANDS).runs<pool_status>(),
};

}  // namespace

// A heading applies to what is added after it, so the first two options stay under the general
// "Options".
void Globals::declare(Args& a) {
  a.add(timeout, "--timeout <SECS>", "Give up").defaults_to(60).global();
  a.add(verbose, "-v, --verbose").global();
  a.heading("Output");
  a.add(json, "-j, --json", "Emit JSON").global();
  a.add(sort, "-s, --sort <COLS>").global();
}

// Constant initialisation means that the tree is ready before any dynamic initialiser in another
// file could use it.
constinit const Command ROOT =
    group("tool", "A tool", COMMANDS).arguments<Globals>().version("1.2.3");

std::expected<Invocation, Exit> parse_line(std::string_view line) {
  // A bare call has no words at all, which is not the same as one empty word.
  return parse(ROOT, line.empty() ? std::vector<std::string_view>{} : split(line, " "));
}

// A failed handler yields its error text in place of what it wrote.
std::string run(const Invocation& invocation) {
  std::string seen;
  Result<> outcome = invocation.run(seen);
  return outcome ? seen : outcome.error().joined();
}

}  // namespace corvel::args::sample
