"""How a server's refusal reaches the operator: message, hint and exit code."""

import json

import pytest


@pytest.mark.parametrize(
    "status, code, message, exit_code, expected",
    [
        (400, "MissingScope", "needs tenant= or vpc=", 2, "  add --tenant, or --vpc\n"),
        (400, None, "server does not support this API version: 9", 5, "(ApiVersionUnsupported)"),
        (401, None, "no", 4, "did not accept the credential (401 from GET /v1/vpcs?"),
        (403, None, "no", 4, "error (Forbidden): no\n"),
        (403, "FeatureDisabled", "off", 1, "`corveladm config features` lists"),
        (404, "ObjectNotFound", "gone\x1b", 3, "error (NotFound): gone?\n"),
        (409, "Conflict", "busy", 1, "error (Conflict): busy\n  while: list vpcs\n  request id: "),
        (500, None, "stack trace", 1, "(InternalError): the server failed (500) handling GET"),
        (503, None, "later", 1, "error (Unavailable): later\n"),
    ],
)
def test_a_refusal_is_classified(cli, api, status, code, message, exit_code, expected):
    api.add("Project")
    api.fail("vpc_list", status, message, error_code=code)
    run = cli("vpc ls").fails(exit_code, expected)
    assert run.err.startswith("corveladm vpc list: error (") and not run.out


def test_a_404_on_a_system_path_may_be_a_missing_capability(cli, api):
    api.fail("silo_list", 404, "not found")
    cli("silo list").fails(4, "the server answered 404 to GET /v1/system/silos", "lacks a capability")


def test_verbose_lists_the_whole_chain(cli, api):
    api.raw("silo_list", b'[{"id": 7}]', status=200)
    cli("silo list -v").fails(
        1, "(Payload)", "at line 1 column", "\nCaused by:\n  0: list silos\n  1: Invalid Response"
    )


@pytest.mark.parametrize("command, op, reply", [
    ("silo list", "auth_refresh", {"access_token": "s3cret", "refresh_token": 7}),
    ("silo list", "auth_refresh", {"access_expires_at": "s3cret"}),
    ("login --username me --password-stdin", "auth_login", "s3cret"),
    ("api-key create --description ci --api-key s3cret", "current_user_api_key_create",
     {"secret": "s3cret"}),
])
def test_a_bug_report_holds_no_secret(cli, api, command, op, reply):
    tokens = cli.sign_in(access_seconds=-1)
    api.tokens.add("s3cret")
    api.raw(op, json.dumps(reply), status=201 if "create" in op else 200)
    run = cli(f"{command} -v", stdin="s3cret\n", env={"CORVELADM_LOG": "trace"})

    run.fails(1, "(Payload)", "Caused by:")
    for secret in ("s3cret", tokens["access_token"], tokens["refresh_token"]):
        assert secret not in run.err


@pytest.mark.parametrize(
    "status, body, exit_code, expected",
    [
        (401, "<html>no</html>", 4, "(Unauthenticated): the server did not accept the credential (401"),
        (403, "", 4, "(Forbidden): the server answered 403 Forbidden without an error record"),
        (404, "<html>gone</html>", 3, "(NotFound): the server answered 404 Not Found without an"),
        (404, {"message": "no such vpc"}, 3, "(NotFound): no such vpc (404 Not Found)"),
        (400, "<html>bad</html>", 2, "(HttpError): the server answered 400 Bad Request without"),
        (502, "<html>proxy</html>", 1, "(InternalError): the server failed (502) handling GET"),
    ],
)
def test_a_refusal_that_is_no_error_record_is_classified_by_its_status(
    cli, api, status, body, exit_code, expected
):
    api.add("Project")
    api.raw("vpc_list", body, status=status, headers={"content-type": "text/html"})
    run = cli("vpc ls").fails(exit_code, expected)
    assert "could not be decoded" not in run.err
