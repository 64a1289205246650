/*
 * Implements the commands directly below `image` and gathers them with the mounted subcommands
 * into one group. Each command turns the references it was given into ids through the resolvers,
 * then sends its request or hands over to the shared catalogue functions. Listing and adding check
 * the output flags before a client is made, so a bad flag costs no request. Deleting and changing
 * the owner go through confirm_and_run, with ids already resolved, so that the summary names
 * exactly what will be changed.
 */
#include "corveladm/commands/images/catalogue.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/resolve/scope_args.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/views/images.hpp"

namespace corveladm::commands {
namespace {

using admin::ImageOwnerTarget;
using admin::ImageScopeSelector;

// The scope is kept as text and parsed when the command runs, so an unknown word is reported by
// parse_image_scope with the list of accepted ones.
struct List {
  std::string scope;
  std::optional<Ref> silo;
  ProjectScopeArgs place;

  void declare(Args& a) {
    a.add(scope, "--scope <SCOPE>").defaults_to("public");
    a.add(silo, "--silo <SILO>", "Required by `--scope=silo`, refused by every other scope");
    a.flatten(place);
  }
};

/// Each scope is sent the one id that selects within it; what it needs or refuses is the server's
/// to say.
Result<> image_list_v1(Context& ctx, const List& args) {
  TRY(views::IMAGE.check(ctx.output));
  const auto selector = TRY(parse_image_scope(args.scope));
  auto client = TRY(ctx.client());
  const auto silo = TRY(resolve::silo.id_if(client, args.silo));
  const auto place = TRY(args.place.resolved(client));

  auto listing = client.image_list().scope(selector);
  // At most one of these applies. `--scope tenant` sends the tenant of the resolved place and
  // leaves out its project, while public and user match none and go out with the scope alone.
  if (selector == ImageScopeSelector::Silo) listing.silo(silo);
  if (selector == ImageScopeSelector::Tenant) listing.tenant(place.tenant);
  if (selector == ImageScopeSelector::Project) listing.project(place.project);
  return print_images(TRY(all_images(listing, "image_list_v1", "/v1/images list")), ctx.output);
}

struct ImageArg {
  Ref image;

  void declare(Args& a) { a.add(image, "<IMAGE>", IMAGE_HELP); }
};

Result<> image_show_v1(Context& ctx, const ImageArg& args) {
  auto client = TRY(ctx.client());
  const auto id = TRY(resolve::image.id(client, args.image));
  // The lookup is by the resolved id, so the error text names the uuid even when the user typed a
  // name or a prefix.
  auto image = TRY(client.image_view().image(id).send().context("/v1/images/{} get", id));
  return print_image_details(image, ctx.output);
}

Result<> public_image_add(Context& ctx, const ImageFields& args) {
  // register_image relies on this check. Were it left until after the create, a bad flag would
  // make the command fail with the image already registered.
  TRY(check_image_fields(ctx.output));
  auto client = TRY(ctx.client());
  // `where` stays empty, since a public image has no owner to name, and the message ends after the
  // id.
  const Registered registered{.noun = "public image", .failure = "create public image"};
  return register_image(ctx, client, args.image, admin::ImageScope::Public{}, registered);
}

struct Delete {
  MutatingArgs mutating;
  ImageArg image;

  void declare(Args& a) {
    mutating.declare(a);
    a.flatten(image);
  }
};

Result<> image_delete(Context& ctx, const Delete& args) {
  auto client = TRY(ctx.client());
  // Resolved before the confirmation, whose summary shows the id and not the reference as typed.
  const auto id = TRY(resolve::image.id(client, args.image.image));
  return delete_image(ctx, client, id, args.mutating);
}

struct SetOwner {
  MutatingArgs mutating;
  Ref image;
  bool global = false;
  bool system = false;
  std::optional<Ref> silo;
  std::optional<Ref> tenant;

  void declare(Args& a) {
    mutating.declare(a);
    a.add(image, "<IMAGE>", IMAGE_HELP);
    a.add(global, "--global", "Make the image global (public). Root only");
    a.add(system, "--system", "Make the image operator-only platform infrastructure. Root only");
    a.add(silo, "--silo <SILO>", "Scope the image to this silo");
    a.add(tenant, "--tenant <TENANT>", "Scope the image to this tenant");
    // The same rule is checked again in owner_of, which depends on it when it reads the tenant.
    a.exactly_one_of(global, system, silo, tenant);
  }
};

// The two forms of one choice: `target` goes into the request and `label` into the summary that is
// confirmed. They are set together so that they cannot name different owners.
struct Owner {
  ImageOwnerTarget target;
  std::string label;  ///< "silo <id>"
};

// Turns the flags into an owner, asking the server only for a silo or a tenant, as the global and
// system owners carry no id.
Result<Owner> owner_of(const Client& client, const SetOwner& args) {
  // Counts the flags given: --system with --tenant makes 2 and is refused, as is 0.
  const int given = args.global + args.system + args.silo.has_value() + args.tenant.has_value();
  if (given != 1) return fail("exactly one of --global, --system, --silo, --tenant is required");

  if (args.global) return Owner{ImageOwnerTarget::Global{}, "global"};
  if (args.system) return Owner{ImageOwnerTarget::System{}, "system"};
  if (args.silo) {
    const auto silo = TRY(resolve::silo.id(client, *args.silo));
    return Owner{ImageOwnerTarget::Silo{silo}, fmt::format("silo {}", silo)};
  }
  // Exactly one flag was given and the other three are ruled out, so the tenant is set. Loosening
  // the count above would make this read an empty optional.
  const auto tenant = TRY(resolve::tenant.id(client, *args.tenant));
  return Owner{ImageOwnerTarget::Tenant{tenant}, fmt::format("tenant {}", tenant)};
}

Result<> image_set_owner(Context& ctx, const SetOwner& args) {
  auto client = TRY(ctx.client());
  const auto image = TRY(resolve::image.id(client, args.image));
  auto owner = TRY(owner_of(client, args));

  // For a silo this reads "set image <id> owner to silo <id>", with both ids in full.
  const auto summary = fmt::format("set image {} owner to {}", image, owner.label);
  return ctx.confirm_and_run(args.mutating, {"set image owner", summary}, [&]() -> Result<> {
    auto request = client.image_promote().image(image).body({.owner = owner.target});
    TRY(request.send().context("set image owner"));
    return {};
  });
}

// Pairs each name with the function that runs it. An alias such as `ls` or `rm` is a second name
// for the same entry, and the mounted entries bring in commands declared in commands.hpp.
constexpr Command COMMANDS[] = {
    command<image_list_v1>("list",
                           "List images at a given scope. `silo`, `tenant`, and `project` each "
                           "require their own selector; `public` and `user` take none")
        .alias("ls"),
    command<image_show_v1>("show", "Read a single image by id (visibility-filtered server-side)"),
    command<public_image_add>("add",
                              "Register a Public-scope image with explicit fields. Root-only"),
    command<image_delete>("delete", "Delete an image by id (ownership-gated server-side)")
        .alias("rm"),
    mount(IMAGE_UPLOAD),
    command<image_set_owner>(
        "set-owner",
        "Change an image's owner scope. `--global` and `--system` are root-only; `--system` marks "
        "operator infrastructure (the SSH relay, the NAT gateway) so no tenant can list or boot "
        "it"),
    mount(IMAGE_AVAIL),
    mount(IMAGE_IMPORT),
    mount(IMAGE_FETCH_NOCLOUD),
    mount(IMAGE_NOCLOUD_VERSIONS),
    mount(IMAGE_NOCLOUD_VENDORS),
};

}  // namespace

// Built at compile time through constinit, so that a table which mounts it cannot meet it before
// it is initialised.
constinit const Command IMAGE =
    group("image", "Manage images (list/show/add/delete via the /v1/ surface)", COMMANDS)
        .alias("img");

}  // namespace corveladm::commands
