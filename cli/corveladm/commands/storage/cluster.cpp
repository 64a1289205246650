/*
 * Registers, inspects and changes storage clusters through the control plane's admin client, and
 * puts the whole `storage` command tree together. The handlers share one path: settle what can
 * fail locally (secrets, bootstrap document, output format), make the client, turn a UUID or name
 * into an id, send one request, then print. Where emit returns true the result has been written in
 * the chosen format and the text lines are skipped. Keep the local steps ahead of the request, so
 * that a bad argument does not surface after the cluster has been changed.
 */
#include "corvel-admin-client/storage-clusters.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-image-store/bootstrap.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/storage.hpp"

namespace corveladm::commands {
namespace {

using admin::StorageClusterView;

constexpr std::string_view CLUSTER_HELP = "UUID or operator-chosen name";

// Shared by the commands that need nothing but a cluster: show, health and the two that clear a
// setting.
struct ClusterArg {
  Ref ident;

  void declare(Args& a) { a.add(ident, "<IDENT>", CLUSTER_HELP); }
};

Result<> storage_cluster_list(Context& ctx) {
  // The view is checked against the output options first, so a request it cannot satisfy fails
  // before anything is fetched.
  TRY(views::STORAGE_CLUSTER.check(ctx.output));
  auto client = TRY(ctx.client());
  return render_list(views::STORAGE_CLUSTER, TRY(resolve::all_storage_clusters(client)),
                     ctx.output);
}

Result<> storage_cluster_show(Context& ctx, const ClusterArg& args) {
  auto client = TRY(ctx.client());
  // A name has to become an id before the fetch, because the view request is addressed by id.
  const auto id = TRY(resolve::storage_cluster.id(client, args.ident));
  auto cluster = TRY(client.storage_cluster_view().id(id).send().context("get storage cluster"));
  return show_result(ctx.output, cluster, views::storage_cluster_show(cluster));
}

/// A secret given inline is taken as typed; one read from standard input is trimmed.
Result<std::string> secret_from(const std::optional<std::string>& inline_value, bool from_stdin,
                                std::string_view what, std::string_view missing) {
  // The inline value wins over standard input. The two are declared as exclusive options, so this
  // order matters only to a caller that skips that declaration.
  if (inline_value) return *inline_value;
  if (from_stdin) return TRY(cli::read_secret_from_stdin(what)).expose();
  // The text is passed as an argument and not as the format string, so braces in it would be
  // printed as they stand.
  return fail("{}", missing);
}

// Both token fields are optional to the parser, which refuses only the two together. Having
// neither is caught later by secret_from, whose message names both options.
struct Add {
  std::string name;
  std::string cluster_endpoint;
  std::optional<std::string> admin_token;
  bool admin_token_stdin = false;
  std::string surface;
  std::string default_region;
  std::optional<std::string> display_name;

  void declare(Args& a) {
    a.add(name, "--name <NAME>", "Operator-chosen short name. Unique cluster-wide");
    a.add(cluster_endpoint, "--cluster-endpoint <CLUSTER_ENDPOINT>",
          "HTTP base URL of the cluster's admin API (e.g. http://10.0.0.5:7101). Distinct from the "
          "global `--endpoint` flag, which controls the *corveld* URL corveladm itself talks to");
    a.add(admin_token, "--admin-token <ADMIN_TOKEN>",
          "Bearer token corveld will present on /admin/v1/* calls. Read from "
          "`--admin-token-stdin` (one line, trimmed) when not passed inline so the secret doesn't "
          "end up in shell history");
    a.add(admin_token_stdin, "--admin-token-stdin");
    a.at_most_one_of(admin_token, admin_token_stdin);
    // These names must remain wire names of StorageClusterSurface. The handler dereferences the
    // result of from_wire_name without testing it and relies on this list to keep other values
    // out.
    a.add(surface, "--surface <SURFACE>", "Surface served by this cluster")
        .one_of({"s3", "fs", "block"})
        .defaults_to("s3");
    a.add(default_region, "--default-region <DEFAULT_REGION>",
          "Default region echoed back to clients (informational)")
        .defaults_to("us-east-1");
    a.add(display_name, "--display-name <DISPLAY_NAME>", "Optional human-friendly label");
  }
};

Result<> storage_cluster_add(Context& ctx, const Add& args) {
  // With no token the command ends here, before a client is made.
  auto token = TRY(secret_from(args.admin_token, args.admin_token_stdin, "admin token",
                               "admin token required: pass --admin-token or --admin-token-stdin"));
  // The format is settled before the cluster is registered; otherwise a wrong output option would
  // report failure for a registration that had gone through.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // The token is moved into the body and must not be read from the local variable afterwards. The
  // body's endpoint is the cluster's own admin URL, not the control plane address that the client
  // talks to.
  admin::NewStorageCluster body{
      .admin_token = std::move(token),
      .default_region = args.default_region,
      .display_name = args.display_name,
      .endpoint = args.cluster_endpoint,
      .name = args.name,
      .surface = *record::from_wire_name<admin::StorageClusterSurface>(args.surface),
  };
  auto cluster =
      TRY(client.storage_cluster_create().body(body).send().context("register storage cluster"));
  if (TRY(emit(ctx.output, cluster))) return {};
  println("Registered storage cluster {} (id {}) at {}", cluster.name, cluster.id,
          cluster.endpoint);
  return {};
}

struct Delete {
  MutatingArgs mutating;
  Ref cluster_id;

  void declare(Args& a) {
    mutating.declare(a);
    a.add(cluster_id, "<CLUSTER>", "Cluster UUID");
  }
};

Result<> storage_cluster_delete(Context& ctx, const Delete& args) {
  auto client = TRY(ctx.client());
  // Resolved ahead of the confirmation, so the summary names the exact id to be removed even when
  // the user typed something else.
  const auto id = TRY(resolve::storage_cluster.id(client, args.cluster_id));
  const Change change{
      .step = "deregister storage cluster",
      .summary = fmt::format("deregister storage cluster {}", id),
      .command = "storage cluster delete",
  };
  // The callback holds the client and the id by reference, so it has to run before this function
  // returns. The delete request sits inside it and is sent only if confirm_and_run calls it.
  return ctx.confirm_and_run(args.mutating, change, [&]() -> Result<> {
    TRY(client.storage_cluster_delete().id(id).send().context("delete storage cluster"));
    return {};
  });
}

Result<> storage_cluster_health(Context& ctx, const ClusterArg& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::storage_cluster.id(client, args.ident));
  // The probe answers with the cluster record itself, so the status and time printed below come
  // from this reply and need no second fetch.
  auto cluster = TRY(
      client.storage_cluster_health_probe().id(id).send().context("probe storage cluster health"));
  if (TRY(emit(ctx.output, cluster))) return {};
  // A cluster may come back without an observation time; the placeholder keeps the sentence whole
  // and avoids reading an empty optional.
  println("Probe complete: {} → {} (observed {})", cluster.name, cluster.status,
          cluster.last_observed_at ? cluster.last_observed_at->to_rfc3339() : "(no timestamp)");
  return {};
}

struct Bootstrap {
  std::string spec;

  void declare(Args& a) {
    a.add(spec, "--spec <FILE>", "Sealed JSON bootstrap document (admin token and S3 credential)");
  }
};

Result<> storage_cluster_bootstrap(Context& ctx, const Bootstrap& args) {
  // The document is read before the client is made, so an unreadable one stops the command without
  // any request.
  const auto spec = TRY(image_store::read_storage_bootstrap_spec(Path(args.spec)));
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto outcome = TRY(image_store::converge_storage_bootstrap(client, spec));
  if (TRY(emit(ctx.output, outcome))) return {};
  // Each flag tells whether this run did the work or found it done. A run that registers the
  // cluster but finds the other two in place prints "; registered; bucket exists; image store
  // exists", while a repeat run with nothing to do says "exists" three times.
  println("storage bootstrap converged: {} (id {}){}{}{}", outcome.cluster_name, outcome.cluster_id,
          outcome.cluster_registered ? "; registered" : "; registration exists",
          outcome.bucket_created ? "; bucket created" : "; bucket exists",
          outcome.image_object_store_updated ? "; image store configured" : "; image store exists");
  return {};
}

// The identifier is kept as plain text here and parsed in the handler, which lets the result line
// repeat it just as it was typed.
struct SetReplication {
  std::string ident;
  uint32_t factor = 0;

  void declare(Args& a) {
    a.add(ident, "<IDENT>", "Cluster UUID or name");
    a.add(factor, "<FACTOR>", "Target RF (normally 3 after the third member is healthy)");
  }
};

Result<> storage_cluster_set_replication(Context& ctx, const SetReplication& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::storage_cluster.id(client, Ref::parse(args.ident)));
  auto transition = TRY(client.storage_cluster_replication_update()
                            .id(id)
                            .body({.factor = args.factor})
                            .send()
                            .context("change storage cluster replication factor"));
  if (TRY(emit(ctx.output, transition))) return {};
  // The old and new factors and the member count are taken from the reply, so they show what the
  // control plane reports and not merely what was asked for.
  println("storage cluster {}: RF {} -> {} across {} members; writes reopened", args.ident,
          transition.previous_factor, transition.replication_factor, transition.members_updated);
  // The new factor can be in force while copies are still being made, so losing a member at this
  // point is not yet a fair test. The hint belongs to the text output alone, since emit has
  // already returned for other formats.
  println(
      "wait for dorvas3_replication_underreplicated_gauge to reach 0 on a subsequent repair pass "
      "before testing member loss");
  return {};
}

// The S3 endpoint stays optional through to the request, so a rotation of the key pair can leave
// it unsaid. The secret follows the same rule as the token in Add: inline or standard input, not
// both, with absence caught by secret_from.
struct SetPresigner {
  Ref ident;
  std::optional<std::string> s3_endpoint;
  std::string access_key_id;
  std::optional<std::string> secret_access_key;
  bool secret_access_key_stdin = false;

  void declare(Args& a) {
    a.add(ident, "<IDENT>", CLUSTER_HELP);
    a.add(
        s3_endpoint, "--s3-endpoint <S3_ENDPOINT>",
        "HTTP base URL of the cluster's S3 data plane (e.g. https://10.0.0.5:7443). Distinct from "
        "the admin URL on port 7101. Optional on rotations of the credential alone");
    a.add(access_key_id, "--access-key-id <ACCESS_KEY_ID>", "IAM access key id (e.g. AKIA...)");
    a.add(secret_access_key, "--secret-access-key <SECRET_ACCESS_KEY>",
          "Secret access key. Required, but please pass it via `--secret-access-key-stdin` so the "
          "secret doesn't end up in shell history");
    a.add(secret_access_key_stdin, "--secret-access-key-stdin");
    a.at_most_one_of(secret_access_key, secret_access_key_stdin);
  }
};

Result<> storage_cluster_set_presigner(Context& ctx, const SetPresigner& args) {
  auto secret = TRY(secret_from(
      args.secret_access_key, args.secret_access_key_stdin, "secret access key",
      "secret access key required: pass --secret-access-key or --secret-access-key-stdin"));
  // Checked before the update, because a credential that had been replaced would otherwise be
  // followed by an output error that looks like a failed rotation.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::storage_cluster.id(client, args.ident));
  admin::SetPresignerRequest body{.access_key_id = args.access_key_id,
                                  .s3_endpoint = args.s3_endpoint,
                                  .secret_access_key = std::move(secret)};
  auto cluster = TRY(client.storage_cluster_presigner_update().id(id).body(body).send().context(
      "set storage cluster presigner"));
  if (TRY(emit(ctx.output, cluster))) return {};
  println("Presigner configured for {} (id {})", cluster.name, cluster.id);
  // Both details are optional in the reply and are printed only when present. The secret is not
  // among the text lines.
  if (cluster.presigner_access_key_id)
    println("  access_key_id:  {}", *cluster.presigner_access_key_id);
  if (cluster.s3_endpoint) println("  s3_endpoint:    {}", *cluster.s3_endpoint);
  return {};
}

Result<> storage_cluster_clear_presigner(Context& ctx, const ClusterArg& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::storage_cluster.id(client, args.ident));
  // Goes through the same update request that set-presigner uses, with the S3 endpoint left out of
  // the body. The reply is not kept, so the line below names the resolved id and not the cluster's
  // name.
  TRY(client.storage_cluster_presigner_update()
          .id(id)
          .body({.access_key_id = "", .secret_access_key = ""})
          .send()
          .context("clear storage cluster presigner"));
  println("Presigner cleared for storage cluster {}", id);
  return {};
}

// Serves both setting and clearing: a value sets the public endpoint, and nullopt clears it.
// Keeping one path means that both resolve the cluster and report in the same way.
Result<> send_public_s3_endpoint(Context& ctx, const Ref& ident,
                                 std::optional<std::string> endpoint) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::storage_cluster.id(client, ident));
  auto cluster = TRY(client.storage_cluster_public_s3_endpoint_update()
                         .id(id)
                         .body({.public_s3_endpoint = std::move(endpoint)})
                         .send()
                         .context("update public S3 endpoint"));
  if (TRY(emit(ctx.output, cluster))) return {};
  // The wording follows the endpoint in the reply and not the argument, so the user is told the
  // state the service ended up with.
  if (cluster.public_s3_endpoint)
    println("Public S3 endpoint for {}: {}", cluster.name, *cluster.public_s3_endpoint);
  else
    println("Public S3 endpoint cleared for {}", cluster.name);
  return {};
}

struct SetPublicS3Endpoint {
  Ref ident;
  std::string endpoint;

  void declare(Args& a) {
    a.add(ident, "<IDENT>", CLUSTER_HELP);
    a.add(endpoint, "<ENDPOINT>", "Public HTTPS origin (for example, https://s3.example.com)");
  }
};

Result<> storage_cluster_set_public_s3_endpoint(Context& ctx, const SetPublicS3Endpoint& args) {
  return send_public_s3_endpoint(ctx, args.ident, args.endpoint);
}

Result<> storage_cluster_clear_public_s3_endpoint(Context& ctx, const ClusterArg& args) {
  return send_public_s3_endpoint(ctx, args.ident, std::nullopt);
}

// Handlers are bound as template arguments, so a new subcommand needs both its function above and
// an entry here; without the entry it cannot be reached from `storage cluster`.
constexpr Command COMMANDS[] = {
    command<storage_cluster_list>("list", "List every registered storage cluster, sorted by name")
        .alias("ls"),
    command<storage_cluster_show>("show", "Read a single cluster by id or by name"),
    command<storage_cluster_add>(
        "add",
        "Register a new cluster. Surface defaults to `s3` because that's the only forwarder family "
        "wired up today (dorvafs / dorva-block registrations succeed but their forwarder endpoints "
        "return 409)"),
    command<storage_cluster_bootstrap>(
        "bootstrap",
        "Converge a dorvad registration, its image bucket, and corveld's image-object-store "
        "configuration from one permission-restricted JSON document. The document contains "
        "secrets and must not be committed"),
    command<storage_cluster_delete>(
        "delete", "Deregister a cluster. Idempotent; succeeds when the id is already gone")
        .alias("rm"),
    command<storage_cluster_health>("health",
                                    "Trigger an out-of-band health probe and persist the result"),
    command<storage_cluster_set_replication>(
        "set-replication",
        "Safely change byte-plane RF across every healthy dorvad member. The control plane fences "
        "writes, updates and verifies every node, then reopens writes; partial failures remain "
        "fenced"),
    command<storage_cluster_set_presigner>(
        "set-presigner",
        "Configure (or rotate) the IAM presigner credential corveld signs S3 presigned URLs with. "
        "Required before the bucket browser can mint upload/download URLs"),
    command<storage_cluster_clear_presigner>(
        "clear-presigner",
        "Drop the presigner credential. The bucket browser will stop being able to mint "
        "upload/download URLs against this cluster until a new presigner is configured"),
    command<storage_cluster_set_public_s3_endpoint>(
        "set-public-s3-endpoint",
        "Set the public HTTPS origin used in generated S3 presigned URLs"),
    command<storage_cluster_clear_public_s3_endpoint>(
        "clear-public-s3-endpoint", "Revert presigned URLs to the cluster's internal S3 endpoint"),
};

// Only `cluster` is built from this file's own table. The mounted commands are merely declared
// here and defined elsewhere, so this constant table can refer to them but cannot read their
// contents while compiling.
constexpr Command BRANCHES[] = {
    mount(STORAGE_DEPLOY),
    group("cluster", "Manage cluster registrations", COMMANDS),
    mount(STORAGE_FILESYSTEM),
    mount(STORAGE_GATEWAY),
};

}  // namespace

// constinit demands initialisation at compile time, so the tree is ready before any run-time
// initialiser in the program could look at it.
constinit const Command STORAGE =
    group("storage", "Manage registered storage clusters and deployments", BRANCHES);

}  // namespace corveladm::commands
