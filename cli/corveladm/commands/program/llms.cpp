/*
 * Prints a built-in guide for coding agents together with what a renderer draws from the command
 * tree in ROOT. GUIDE is written by hand, so it has to be kept in step by hand, while the rendered
 * part follows the command declarations. Both commands share the handler print_guide and differ in
 * the renderer that is its template argument. The handler reads nothing from its context, so a
 * stored session or an output flag has no effect on the text.
 */
#include "corvel-cli-core/llms.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/program/commands.hpp"
#include "corveladm/root.hpp"

namespace corveladm::commands {
namespace {

// The raw string runs up to the first closing parenthesis followed by md and a double quote, so
// quotes, backticks and line breaks inside are kept as they stand, and that closing sequence must
// not turn up in the text. It starts right at the title, with no blank line before it. Defaults
// and limits quoted in it, such as 32 for `sandbox.max_per_tenant`, are plain text that the
// compiler checks against nothing, and so are the exit codes and the gate lists. A change to one
// of them elsewhere needs the same change here.
constexpr std::string_view GUIDE = R"md(# corveladm

> corveladm is the operator CLI for Corvel Cloud: cluster settings,
> compute nodes, images, tenants, updates and health. This guide is for
> coding agents that help an operator. Most commands change the live
> cluster; do only what the operator asked for.

## Setup

- The configuration lives in `~/.config/corvel/corveladm/`, or in
  `$CORVELADM_CONFIG_DIR` when that is set.
- Log in once:
  `corveladm configure --endpoint <URL> --username <USER> --password-stdin`.
- `corveladm login` signs in again (`--sso` for a browser sign-in).
  `corveladm whoami` shows the principal and its scope.
- Without a stored session, set `CORVELADM_ENDPOINT` with
  `CORVELADM_API_KEY` or `CORVELADM_ACCESS_TOKEN`.
- A private CA for the API: `CORVEL_DC_ANCHORS=<ca.pem>`.
- `llms.txt`, `llms-full.txt`, `completion` and `--help` need no session.

## Cluster settings

- `corveladm config list` shows every key with its value, default and
  description. `corveladm config get <KEY>` shows one.
- `corveladm config set <KEY> <VALUE>` sets one. A value that looks like
  JSON (`30`, `true`, `null`) is parsed as JSON; anything else is a
  string.
- `corveladm config reset <KEY> -y` restores the default.
- Image pins:
  `corveladm config set sandbox.rootfs_image <uuid>@<stamp> --hold`.
  `--hold` keeps the reconciler from moving the pin back to the
  channel's image.

## Sandbox feature gates

- Each gate is `sandbox.feature.<name>`: `off`, `allowlist` or `on`.
  `sandbox.feature.<name>.tenants` is its allowlist, comma separated;
  `none` empties it, and a set replaces the whole list.
- `corveladm config features` lists every gate, its mode and its list.
- To let tenants through, get their ids from `corveladm tenant list`,
  then run `corveladm config set sandbox.feature.memory allowlist` and
  `corveladm config set sandbox.feature.memory.tenants <tenant-id>,<tenant-id>`.
- Allowlist by default: `memory`, `desktop`, `templates_from_dockerfile`,
  `egress_domains`, `preview_public`. On by default:
  `templates_from_image`, `templates_from_snapshot`, `code_interpreter`,
  `fork`, `preview`, `ports`.
- A tenant that is not let through gets `403 FeatureDisabled`.
- `preview` covers port settings, preview URLs and the preview token. It
  also needs a preview domain:
  `corveladm config set preview.domains <primary>[,<other>...]`. New URLs
  name the primary; the others are still served. An empty value turns
  previews off for every tenant. The change applies in seconds, with no
  restart, and is refused when a domain shares a registrable domain with
  an `api.names` entry.
- `ports` covers port tunnels (`corvelctl sandbox port-forward`) only, so
  tunnels work with previews off.

## Sandbox capacity

- `sandbox.pool_depth` is the number of booted sandboxes per CN per
  shape, at most 8. `0` drains the pool; do that before changing the
  agent, the runtime or an image pin.
- `sandbox.max_per_tenant` (32) is the standard plan's sandbox limit for
  new silos; `corveladm silo limits set` changes a silo's.
- `sandbox.creates_per_minute_per_tenant` (60),
  `sandbox.default_ttl_secs` (3600), `sandbox.max_ttl_secs` (86400).
- Per CN:
  `corveladm cn reservoir set <cn-uuid> --enabled true --percent 0.25`.

## Images

- `corveladm image list`, `corveladm image show <IMAGE>`. An image is
  named by uuid, uuid prefix, name or `name@version`.
- A system image:
  `corveladm image add --id <uuid> --name <NAME> --version <STAMP> --os linux --size-bytes <N> --sha256 <HEX>`,
  then `corveladm image set-owner <uuid> --system -y` and
  `corveladm image upload <uuid> --file <image>.zfs.gz -y`. The upload
  checks the file's size and sha256 against the record first.

## Versions and checks

- `corveladm versions`: what runs where against the release channel, with
  drift marked.
- `corveladm cn list -j`: each CN and its `agent_features`. A sandbox CN
  reports `sandbox-runtime-ready`.
- `corveladm config features`: the gates are as planned.
- `corveladm op list`: no stuck operations. `corveladm op show <ID>`
  shows one.

## Output

- Lists are tables with a header row. `-H` drops the header, `-o a,b`
  picks columns, `-s col` sorts.
- `-j` (or `--format json`) prints the raw records as JSON. Parse that,
  not the table.

## Errors and exit codes

Errors go to stderr as `corveladm <command>: error (<Code>): <message>`,
sometimes with a hint line. `-v` adds the cause chain.

- 0: ok
- 1: failure (server fault, refused change, ambiguous name)
- 2: bad usage, or a prompt with no terminal
- 3: not found
- 4: no session, or not allowed
- 5: this CLI is newer than the server; it refuses the API version

## Safe patterns

- Changes ask `[y/N]`. In a script pass `-y`; with no terminal and no
  `-y` the command exits 2. `-n` (`--dry-run`) prints the plan and stops.
- Read before you write: `config get` before `config set`, and write
  down the old value so it can be put back.
- Change one thing, then check it (`config features`, `versions`,
  `cn list -j`) before the next.
- Leave the control-plane zones' networking alone: no `quarn update` of
  their NICs or `allowed_ips`, no `ipadm` inside them. Agents and peers
  reach each zone at the address the control plane recorded for it
  (`control_ip`), and nothing picks up a change made by hand.
- Inside such a zone `ipadm create-addr` without `-t` fails with
  "Persistent operation on temporary object" and, by a reading of
  libipadm that has not been reproduced, removes the zone's own address
  and default route as it fails. If the operator asks for an extra
  address anyway, use `-t`.
)md";

// Render is fixed at compile time because `command` takes its handler as a template argument and
// the handler's one parameter is the context, which leaves no other way to pass the renderer in.
// Each renderer thus yields a separate handler with the same body. One that is used here must
// accept the guide and ROOT, and return something that print_raw takes.
template <auto Render>
Result<> print_guide(Context&) {
  // The rendered text is passed as data and not as a format string, so braces in a command's help
  // cannot be taken for placeholders.
  print_raw(Render(GUIDE, ROOT));
  return {};
}

}  // namespace

// The extern declaration in commands.hpp gives this const object external linkage; without that
// include it would be private to this file and other files could not link to it. constinit makes
// the compiler reject an initialiser that would have to run at startup, so a table elsewhere may
// point here whatever the order of initialisation.
constinit const Command LLMS_TXT = command<print_guide<llms::render_index>>(
    "llms.txt", "Print a guide for coding agents and an index of every command");

constinit const Command LLMS_FULL_TXT = command<print_guide<llms::render_full>>(
    "llms-full.txt", "Print the agent guide and every flag of every command");

}  // namespace corveladm::commands
