// The images that one silo, tenant, project or the caller owns or can use.
#include "corvel-admin-client/core.hpp"
#include "corveladm/commands/images/catalogue.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/images.hpp"

namespace corveladm::commands {
namespace {

using admin::ImageScope;
using admin::ImageScopeSelector;

Result<> silo_image_list(Context& ctx, const SiloArg& args) {
  // Each list command here checks the output choice against the view first, so that a bad one
  // fails before a request is sent.
  TRY(views::IMAGE.check(ctx.output));
  auto client = TRY(ctx.client());
  const auto silo = TRY(args.id(client));
  // The request is built here and handed on unsent to `all_images`. The selector gives the kind of
  // scope and `.silo` the one that is meant, so the two must agree.
  auto listing = client.image_list().scope(ImageScopeSelector::Silo).silo(silo);
  return print_images(TRY(all_images(listing, "silo_image_list", "list images")), ctx.output);
}

struct SiloAdd {
  SiloArg silo;
  ExplainedImageFields fields;

  void declare(Args& a) {
    a.flatten(silo);
    a.flatten(fields);
  }
};

// The add commands differ in how they find the owner's id and in the words of `Registered`; the
// registration itself is left to `register_image`, which they share.
Result<> silo_image_add(Context& ctx, const SiloAdd& args) {
  TRY(check_image_fields(ctx.output));
  auto client = TRY(ctx.client());
  const auto silo = TRY(args.silo.id(client));
  // `where` brings its own leading space. A command with no owner to name leaves the field out, as
  // `auth_image_add` does.
  const Registered registered{
      .noun = "image", .where = fmt::format(" in silo {}", silo), .failure = "create image"};
  return register_image(ctx, client, args.fields.image, ImageScope::Silo{silo}, registered);
}

/// <SILO> <IMAGE>, of which the image must be one that the silo owns.
struct SiloImageArgs {
  SiloArg silo;
  Ref image;

  void declare(Args& a) {
    a.flatten(silo);
    a.add(image, "<IMAGE>", IMAGE_HELP);
  }

  // The silo is resolved first and its id bounds the lookup of the image, so an unknown silo fails
  // before the image is looked for.
  Result<Uuid> id(const Client& client) const {
    const auto silo_id = TRY(silo.id(client));
    return resolve::silo_image.id(client, image, {silo_id});
  }
};

Result<> silo_image_get(Context& ctx, const SiloImageArgs& args) {
  auto client = TRY(ctx.client());
  const auto id = TRY(args.id(client));
  // The request carries only the image's id. What ties the image to the silo on the command line
  // is the lookup in `args.id`, so that lookup must stay bound to the silo.
  auto image = TRY(client.image_view().image(id).send().context("get image"));
  return print_image_details(image, ctx.output);
}

Result<> silo_image_delete(Context& ctx, const Confirmed<SiloImageArgs>& args) {
  auto client = TRY(ctx.client());
  // Resolved ahead of `delete_image`, so an image that the silo does not own ends the command
  // before a deletion is asked for. The confirmation options travel on in `args.mutating`.
  const auto id = TRY(args.target.id(client));
  return delete_image(ctx, client, id, args.mutating);
}

// Silos alone have `show` and `delete` here; the tables for tenants, projects and the caller stop
// at `list` and `add`.
constexpr Command SILO_COMMANDS[] = {
    command<silo_image_list>("list", "List images in the silo's catalog").alias("ls"),
    command<silo_image_add>("add",
                            "Register a new image. The server validates `sha256` shape and "
                            "rejects zero-byte content"),
    command<silo_image_get>("show", "Read a single image"),
    command<silo_image_delete>("delete", "Delete an image").alias("rm"),
};

Result<> tenant_image_list(Context& ctx, const TenantArg& args) {
  TRY(views::IMAGE.check(ctx.output));
  auto client = TRY(ctx.client());
  const auto tenant = TRY(args.id(client));
  // Only the scope and the tenant's id are sent. The help text promises public and silo images as
  // well, and since nothing is merged here, that wider set has to come from the server's answer.
  auto listing = client.image_list().scope(ImageScopeSelector::Tenant).tenant(tenant);
  auto images = TRY(all_images(listing, "tenant_image_list", "list tenant images"));
  return print_images(images, ctx.output);
}

struct TenantAdd {
  TenantArg tenant;
  // Plain `ImageFields`, where the silo form has `ExplainedImageFields`; both offer the `image`
  // member that `register_image` is given.
  ImageFields fields;

  void declare(Args& a) {
    a.flatten(tenant);
    a.flatten(fields);
  }
};

Result<> tenant_image_add(Context& ctx, const TenantAdd& args) {
  TRY(check_image_fields(ctx.output));
  auto client = TRY(ctx.client());
  const auto tenant = TRY(args.tenant.id(client));
  const Registered registered{.noun = "tenant image",
                              .where = fmt::format(" in tenant {}", tenant),
                              .failure = "create tenant image"};
  return register_image(ctx, client, args.fields.image, ImageScope::Tenant{tenant}, registered);
}

constexpr Command TENANT_COMMANDS[] = {
    command<tenant_image_list>("list",
                               "List images visible to this tenant (Public + Silo + Tenant)")
        .alias("ls"),
    command<tenant_image_add>("add", "Register a new `Tenant`-scoped image"),
};

Result<> project_image_list(Context& ctx, const TenantProjectArgs& args) {
  TRY(views::IMAGE.check(ctx.output));
  auto client = TRY(ctx.client());
  const auto ids = TRY(args.ids(client));
  // Of the ids resolved from the command line, the project's is the one that the request carries.
  auto listing = client.image_list().scope(ImageScopeSelector::Project).project(ids.project);
  auto images = TRY(all_images(listing, "project_image_list", "list project images"));
  return print_images(images, ctx.output);
}

struct ProjectAdd {
  TenantProjectArgs project;
  ImageFields fields;

  void declare(Args& a) {
    a.flatten(project);
    a.flatten(fields);
  }
};

Result<> project_image_add(Context& ctx, const ProjectAdd& args) {
  TRY(check_image_fields(ctx.output));
  auto client = TRY(ctx.client());
  const auto project = TRY(args.project.ids(client)).project;
  const Registered registered{.noun = "project image",
                              .where = fmt::format(" in project {}", project),
                              .failure = "create project image"};
  return register_image(ctx, client, args.fields.image, ImageScope::Project{project}, registered);
}

constexpr Command PROJECT_COMMANDS[] = {
    command<project_image_list>(
        "list", "List images visible to this project (Public + Silo + Tenant + Project)")
        .alias("ls"),
    command<project_image_add>("add", "Register a new `Project`-scoped image"),
};

Result<> auth_image_list(Context& ctx) {
  TRY(views::IMAGE.check(ctx.output));
  auto client = TRY(ctx.client());
  // No id goes with `User`, unlike the other three scopes: whose images are meant follows from the
  // session.
  auto listing = client.image_list().scope(ImageScopeSelector::User);
  return print_images(TRY(all_images(listing, "auth_image_list", "list my images")), ctx.output);
}

/// The server takes a user's image only from that user, so the owner is whoever calls.
Result<> auth_image_add(Context& ctx, const ImageFields& args) {
  TRY(check_image_fields(ctx.output));
  auto client = TRY(ctx.client());
  // `ImageScope::User` needs an id that no argument supplies, so it is read from the server before
  // the image is registered.
  const auto me = TRY(client.current_user_view().send().context("read the calling user"));
  const Registered registered{.noun = "user-scoped image", .failure = "create my image"};
  return register_image(ctx, client, args.image, ImageScope::User{me.id}, registered);
}

constexpr Command AUTH_COMMANDS[] = {
    command<auth_image_list>("list", "List your `User`-scoped images").alias("ls"),
    command<auth_image_add>("add", "Register a new `User`-scoped image owned by the caller"),
};

}  // namespace

// The tables above are private to this file, and these four groups are what other files can refer
// to. `constinit` makes the compiler refuse a group that would need work at start-up, so their use
// does not depend on the order of initialisation.
constinit const Command SILO_IMAGE =
    group("image", "Manage images registered in the silo's catalog", SILO_COMMANDS);
constinit const Command TENANT_IMAGE =
    group("image", "Manage `Tenant`-scoped images", TENANT_COMMANDS);
constinit const Command PROJECT_IMAGE =
    group("image", "Manage `Project`-scoped images", PROJECT_COMMANDS);
constinit const Command AUTH_IMAGE =
    group("image", "Manage your own (caller-scoped) images", AUTH_COMMANDS);

}  // namespace corveladm::commands
