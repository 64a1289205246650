"""Writes the `Client` class, whose header needs none of the API's types."""

from .cpp import comment, quoted, source_file
from .naming import member_name, pascal_case

DOC = (
    "The handle of the API: cheap to copy, and safe to share between threads. Each operation's "
    "method gives a request builder, which the header named above the method declares."
)


def files(speller, hooked):
    header = f"{speller.library}/client.hpp"
    yield header, client_header(speller)
    yield f"{speller.library}/client.cpp", client_source(speller, header, hooked)


def client_header(speller):
    builders = [f"class {pascal_case(each.id)};" for each in speller.api.operations()]
    lines = [
        *comment(DOC),
        "class Client {",
        " public:",
        f"  static constexpr std::string_view API_VERSION = {quoted(speller.api.version)};",
        "",
        "  /// Over a transport of its own, which gives each request 15 seconds.",
        "  static Client create(std::string base_url);",
        "",
        "  /// The base URL is kept as it is; the transport carries the credential and the trust.",
        "  static Client new_with_client(std::string base_url, corvel::http::Client transport);",
        "",
        "  const std::string& base_url() const { return connection_.base_url(); }",
        "  const corvel::http::Client& transport() const { return connection_.transport(); }",
    ]
    for family in speller.api.families:
        if family.operations:
            lines += ["", f"  // {speller.library}/{family.name}.hpp"]
        for each in family.operations:
            lines.append(f"  ops::{pascal_case(each.id)} {member_name(each.id)}() const;")
    lines += [
        "",
        " private:",
        "  explicit Client(const corvel::client::Connection& connection)",
        "      : connection_(connection) {}",
        "",
        "  corvel::client::Connection connection_;",
        "};",
    ]
    blocks = [["namespace ops {", *builders, "}  // namespace ops"], lines]
    includes = ["corvel-client-core/connection.hpp"]
    return source_file(includes, speller.namespace, blocks, header=True)


def client_source(speller, header, hooked):
    service = [
        "constexpr corvel::client::Service SERVICE{",
        f"    .name = {quoted(speller.library)},",
        "    .api_version = Client::API_VERSION,",
        *["    .hook = corvel::client::pre_request_hook,"] * hooked,
        "};",
    ]
    create = [
        "Client Client::create(std::string base_url) {",
        "  return new_with_client(std::move(base_url), corvel::client::default_transport());",
        "}",
    ]
    new_with_client = [
        "Client Client::new_with_client(std::string base_url, corvel::http::Client transport) {",
        "  return Client({SERVICE, std::move(base_url), std::move(transport)});",
        "}",
    ]
    includes = [header, "corvel-client-core/hooks.hpp", "corvel-http/client.hpp"]
    return source_file(includes, speller.namespace, [service, create, new_with_client])
