"""`user` and `workspace`, which speak to the storage daemon."""

import pytest
from standins.admin.object_storage import add_workspace

NO_CAP = 2**63 - 1


def test_a_policy_is_put_read_listed_and_deleted(cli, api):
    document = '\u3000{"Version": "1",\n "Statement": [], "Version": "2"}\n'
    put = cli("user policy put a/b p1 --document - --workspace", "w &1", stdin=document)
    assert put.lines == ["Put policy p1 on user a/b (workspace w &1)"]

    call = api.call("dorvad_policy_put")
    assert call.target == "/admin/v1/users/a%2Fb/policies/p1?workspace=w+%261"
    assert call.body == b'{"Statement":[],"Version":"2"}'
    assert call.headers["content-type"] == "application/json"
    assert call.headers["user-agent"] == "dorvad-client/0.1.0"

    assert cli("user policy get a/b p1 --workspace", "w &1").ok().out == (
        "User:   a/b\nPolicy: p1\nWorkspace: w &1\n"
        'Document:\n{\n  "Statement": [],\n  "Version": "2"\n}\n'
    )
    listed = cli("user policy ls a/b --workspace", "w &1")
    assert listed.lines == ["Inline policies for user a/b (workspace w &1):", "  p1"]
    assert cli("user policy list a/b").lines == ["Inline policies for user a/b:", "  (none)"]

    cli("user policy rm a/b p1 --yes --workspace", "w &1").ok()
    assert cli("user policy list a/b -j --workspace", "w &1").json == []


def test_policies_as_json_and_without_a_workspace(cli, api):
    assert cli("user policy put alice p1 --document [1] -j").ok().out == "{}\n"
    assert cli("user policy get alice p1 -j").json == [1]
    assert [call.target for call in api.calls()] == ["/admin/v1/users/alice/policies/p1"] * 2


def test_policy_delete_asks_before_it_acts(cli, api):
    api.state.storage_policies["w1", "alice"] = {"p1": {}}
    assert cli("user policy delete alice p1 --workspace w1").code == 2

    dry = cli("user policy delete alice p1 --workspace w1 --dry-run").ok()
    assert "delete policy p1 from user alice (workspace w1)" in dry.out + dry.err
    assert not api.calls()


def test_what_the_daemon_says_cannot_steer_the_terminal(cli, api):
    api.state.storage_policies[None, "alice"] = {"a\x1b[2J\nb": "\x9b2J"}
    assert cli("user policy list alice").lines[1:] == ["  a?[2J?b"]
    assert cli("user policy get alice", "a\x1b[2J\nb").lines[-1] == '"?2J"'


def test_a_scoped_key_carries_its_grants_in_order_and_shows_its_secret(cli, api):
    key = cli(
        "user scoped-key create alice --workspace w1"
        " --scope images:r --scope logs:read_write:a:b,c --scope images:full"
    ).fields
    assert key["secret_access_key"].startswith("secret-")
    assert (key["user"], key["workspace"]) == ("alice", "w1")
    assert api.call("dorvad_scoped_key_create").json["scope"] == [
        {"bucket": "images", "level": "read"},
        {"bucket": "logs", "level": "readwrite", "key_prefix": "a:b,c"},
        {"bucket": "images", "level": "full"},
    ]


@pytest.mark.parametrize(
    "limit, body, shown",
    [
        (0, {"quota_bytes": 0}, "0"),
        (NO_CAP - 1, {"quota_bytes": NO_CAP - 1}, str(NO_CAP - 1)),
        (NO_CAP, {"clear_quota_bytes": True}, "unlimited"),
    ],
)
def test_quota_set_replaces_or_clears_the_byte_cap(cli, api, limit, body, shown):
    add_workspace(api, "t-1", quota_bytes=5, quota_objects=9, used_bytes=3)
    assert cli(f"workspace quota set t-1 --limit-bytes {limit}").fields["quota_objects"] == "9"
    assert api.call("dorvad_quota_put").json == body

    assert cli("workspace quota get t-1").lines == [
        "Workspace t-1",
        "  used_bytes: 3",
        f"  quota_bytes: {shown}",
        "  used_objects: 0",
        "  quota_objects: 9",
    ]


@pytest.mark.parametrize(
    "command, code, message",
    [
        ("user policy put u p --document {", 1, "while: policy document is not valid JSON"),
        ("user policy put u p --document -", 1, "EOF while parsing a value"),
        ("user policy put u .. --document 1", 1, 'misconfigured: refusing path segment ".."'),
        ("user policy put u p --document 1 -j -H", 2, "-H omits the table header"),
        ("user scoped-key create u", 2, "--scope <SCOPE>"),
        ("user scoped-key create u --scope a:r --scope logs", 1, '"logs": expected \'bucket:level'),
        ("user scoped-key create u --scope :read", 1, "bucket is empty"),
        ("user scoped-key create u --scope a:READ", 1, "unknown level 'READ'"),
        ("user scoped-key create u --scope a:read:", 1, "key_prefix is empty"),
        ("user scoped-key create u --scope a:r --output secret", 2, "secret_access_key"),
        ("user scoped-key create u --scope a:r -j -H", 2, "-H omits the table header"),
        ("workspace quota set w --limit-bytes=-1", 1, "limit_bytes must not be negative"),
        ("workspace quota set w --limit-bytes 1 --output nope", 2, "nope"),
        ("workspace quota get w --api-key=", 1, "while: build dorvad-client"),
    ],
)
def test_bad_input_is_refused_before_anything_is_sent(cli, api, command, code, message):
    cli(command, stdin="").fails(code, message)
    assert not api.calls()


def test_failures_of_the_daemon_are_plain_errors(cli, api):
    missing = "error (Error): dorvad returned status 404: NoSuchWorkspace"
    cli("workspace quota get nope").fails(1, missing, "while: get workspace quota")
    cli("user policy rm alice nope -y").fails(1, "status 404", "while: delete user policy")

    api.close()
    cli("user policy list alice").fails(1, "error (Error): Connection refused", "transport error")


def test_the_daemon_is_trusted_under_the_anchors_of_the_data_center(cli, api):
    command = f"user policy list alice --endpoint {api.https()}"
    cli(command).fails(1, "certificate")
    cli(command, env={"CORVEL_DC_ANCHORS": api.ca_file}).ok()
