/*
 * Creates billing customers for tenants and subscribes them to catalog plans. For creation, values
 * come from flags or, on a terminal, from prompts; both routes use the same code checkers, so the
 * request looks the same whichever was used. Everything is resolved into one request before it is
 * sent. Subscription takes its plan key from the command line and never prompts.
 */
#include "corvel-base/text.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"
#include "corveladm/commands/metering/billing/input.hpp"

namespace corveladm::commands::metering {
namespace {

using Check = Result<std::string> (*)(std::string_view);

// Trims, checks the length and the letters, then upper-cases: " us " becomes "US", while "USA" and
// "U1" fail as country codes. Only the form is checked, so "ZZ" passes whether or not it is
// assigned.
Result<std::string> letter_code(std::string_view text, size_t letters, std::string complaint) {
  const auto code = trim(text);
  if (code.size() != letters || !all_bytes(code, is_alpha)) return Error(std::move(complaint));
  return ascii_upper(code);
}

Result<std::string> parse_country_code(std::string_view text) {
  return letter_code(text, 2, "country must be a two-letter code such as US or DE");
}

Result<std::string> parse_currency_code(std::string_view text) {
  return letter_code(text, 3, "currency must be a three-letter code such as USD or EUR");
}

// The customer fields are optional here although the request needs them, so that an omitted flag
// can be noticed and asked for later.
struct Create {
  Uuid tenant;
  std::optional<std::string> name;
  std::optional<std::string> customer_email;
  std::optional<std::string> country;
  std::vector<std::string> invoicing_emails;
  std::optional<std::string> currency;

  void declare(Args& a) {
    a.add(tenant, "--tenant <TENANT>");
    a.add(name, "--name <NAME>", "Customer display name. Prompted for when omitted on a terminal");
    a.add(customer_email, "--customer-email <EMAIL>",
          "Primary customer contact address, distinct from invoice recipients");
    // The checker runs on the flag's value while the arguments are parsed, which is why
    // given_or_asked can return a given value as it is.
    a.add(country, "--country <CODE>", "ISO 3166-1 alpha-2 country code. Prompted for when omitted",
          parse_country_code);
    a.add(invoicing_emails, "--invoicing-email <EMAIL>",
          "Address that receives invoices; may be supplied more than once");
    a.add(currency, "--currency <CODE>",
          "ISO 4217 currency code. Prompted for when omitted on a terminal", parse_currency_code);
  }

  // Lists the flags whose values would have to be prompted for. The tenant is not among them
  // because it is a plain field that is never prompted for. A new prompted field must be added
  // here as well, or an unattended run would get as far as its prompt.
  std::vector<std::string_view> missing_flags() const {
    std::vector<std::string_view> flags;
    if (!name) flags.push_back("--name");
    if (!customer_email) flags.push_back("--customer-email");
    if (!country) flags.push_back("--country");
    if (invoicing_emails.empty()) flags.push_back("--invoicing-email");
    if (!currency) flags.push_back("--currency");
    return flags;
  }
};

/// The flag's value, or else the first answer to `label` that passes `check`.
Result<std::string> given_or_asked(const std::optional<std::string>& given, std::string_view label,
                                   std::string_view context, Check check = nullptr) {
  if (given) return *given;
  // Reached when a value is missing, so a terminal is needed from here on; the context says which
  // value was wanted.
  TRY(require_terminal().context(context));

  // A rejected answer prints the complaint and asks again. The loop ends with an accepted answer
  // or, through TRY, with a failed prompt.
  for (;;) {
    auto answer = TRY(prompt_text(label).context(context));
    if (!check) return answer;

    auto checked = check(answer);
    // Returns the checker's result and not the raw answer, so "de" typed at the prompt is sent as
    // "DE".
    if (checked) return checked;
    eprintln("error: {}", checked.error());
  }
}

Result<admin::BillingCustomerCreateRequest> resolve_customer_input(const Create& args) {
  // Done before the first prompt so that every missing flag is named at once, as in "requires
  // --name and --currency". An unattended run that supplies them all goes through.
  if (const auto missing = args.missing_flags(); !missing.empty() && !is_interactive()) {
    return fail("non-interactive customer creation requires {}", join(missing, " and "));
  }

  admin::BillingCustomerCreateRequest customer{.invoicing_emails = args.invoicing_emails};
  customer.name = TRY(given_or_asked(args.name, "Name", "read customer name"));
  customer.customer_email =
      TRY(given_or_asked(args.customer_email, "Customer Email", "read customer email"));
  customer.country = TRY(given_or_asked(args.country, "Country (US, DE, etc)",
                                        "read customer country", parse_country_code));
  // The prompt takes one address; several can be given only by repeating the flag. The empty
  // optional passed here stands for no flag value, so the question is always asked.
  if (customer.invoicing_emails.empty()) {
    customer.invoicing_emails = {
        TRY(given_or_asked({}, "Invoicing email", "read invoicing email"))};
  }
  customer.currency = TRY(given_or_asked(args.currency, "Currency (USD, EUR, etc)",
                                         "read billing currency", parse_currency_code));
  return customer;
}

void print_billing_customer(const admin::BillingCustomerView& customer) {
  print_fields({
      {"customer created", customer.external_id},
      {"tenant", customer.tenant_id},
      {"alias", customer.alias},
      {"name", customer.name},
      {"customer email", customer.customer_email},
      {"country", customer.country},
      {"currency", customer.currency},
      {"invoicing emails", join(customer.invoicing_emails, ", ")},
  });
}

Result<> customer_create(Context& ctx, const Create& args) {
  // Comes before the prompts, so a failure here is reported before the operator has typed any
  // answers.
  auto client = TRY(begin_command(ctx));
  const auto customer = TRY(resolve_customer_input(args));

  auto request = client.billing_customer_create().tenant(args.tenant).body(customer);
  return report(ctx, TRY(request.send().context("create billing customer")),
                print_billing_customer);
}

struct Subscribe {
  Uuid tenant;
  // The option writes straight into the request body, so there is no separate step to copy the
  // plan key.
  admin::BillingCustomerSubscribeRequest body;

  void declare(Args& a) {
    a.add(tenant, "--tenant <TENANT>");
    a.add(body.plan, "--plan <KEY>", "Symbolic plan key from the applied billing catalog");
  }
};

void print_billing_subscription(const admin::BillingCustomerSubscriptionView& subscription) {
  // An existing subscription is reported as a success with its own wording, so running the command
  // again for the same plan need not be treated as an error.
  println("subscription {}: {}", subscription.created ? "created" : "already exists",
          subscription.external_id);
  // The symbolic plan key and version are printed beside the external ids they are bound to, so
  // the two can be matched up.
  print_fields({
      {"tenant", subscription.tenant_id},
      {"plan", subscription.plan},
      {"plan id", subscription.external_plan_id},
      {"plan version", subscription.plan_version},
      {"plan version id", subscription.external_plan_version_id},
  });
}

Result<> customer_subscribe(Context& ctx, const Subscribe& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_customer_subscription_ensure().tenant(args.tenant).body(args.body);
  return report(ctx, TRY(request.send().context("subscribe billing customer")),
                print_billing_subscription);
}

constexpr Command COMMANDS[] = {
    command<customer_create>("create",
                             "Create a billing customer using the Corvel tenant UUID as its alias"),
    command<customer_subscribe>("subscribe",
                                "Subscribe a billing customer to an applied catalog plan"),
};

}  // namespace

constinit const Command CUSTOMER =
    group("customer", "Manage billing customers associated with Corvel tenants", COMMANDS);

}  // namespace corveladm::commands::metering
