"""Tenant filesystems and the NAS gateway sets that serve them, across tenants."""

import pytest


@pytest.fixture
def two_tenants(api):
    return api.add("Tenant", name="a"), api.add("Tenant", name="b")


def test_filesystem_list_narrows_by_id_only(cli, api, two_tenants):
    first, second = two_tenants
    api.add("Filesystem", name="data", tenant_id=first["id"], size_bytes=2 << 30)
    api.add("Filesystem", name="logs", tenant_id=second["id"], size_bytes=1 << 20)
    run = cli("storage filesystem ls --sort=-size")
    assert run.column("NAME") == ["data", "logs"]
    assert cli(f"storage filesystem list --tenant {second['id']}").column("NAME") == ["logs"]
    assert api.calls("storage_filesystem_list")[-1].query == {"tenant": second["id"]}
    cli("storage filesystem list --tenant a").fails(2)
    api.forget_calls()
    cli("storage filesystem list -s colour").fails(2)
    assert api.calls() == []


def test_filesystem_delete_needs_yes_before_anything(cli, api):
    cli.sign_out()
    cli("storage filesystem delete 1234").fails(
        1, "deleting a filesystem deletes its data; pass --yes")


def test_filesystem_delete_resolves_across_tenants_and_waits(cli, api, two_tenants):
    first, second = two_tenants
    one = api.add("Filesystem", name="data", tenant_id=first["id"],
                  id="abcd0001-0000-4000-8000-000000000000")
    api.add("Filesystem", name="logs", tenant_id=second["id"],
            id="abcd0002-0000-4000-8000-000000000000")
    cli("storage filesystem delete abcd --yes").fails(1, '"abcd" matches more than one filesystem')
    cli("storage filesystem delete ABCD0001 --yes").fails(1, 'no filesystem matches "ABCD0001"')
    run = cli("storage filesystem delete abcd0001 --yes --json").ok()
    assert run.lines == [f"deleting filesystem data ({one['id']})", "deleted filesystem data"]
    assert api.calls("storage_filesystem_list")[-1].query == {"tenant": first["id"]}


def test_filesystem_that_fails_to_delete(cli, api):
    filesystem = api.add("Filesystem", name="data", state="available")
    api.on("storage_filesystem_delete", lambda call: {**filesystem, "state": "deleting"})
    api.reply("storage_filesystem_list", [{**filesystem, "state": "failed"}], skip=1)
    cli(f"storage filesystem delete {filesystem['id']} --yes").fails(
        1, "filesystem data did not delete: no reason recorded")


def test_filesystem_delete_without_wait(cli, api):
    filesystem = api.add("Filesystem", name="data")
    run = cli(f"storage filesystem delete {filesystem['id'][:6]} --yes --no-wait").ok()
    assert run.out == f"deleting filesystem data ({filesystem['id']})\n"


def gateway(role, state="ready"):
    return {"role": role, "state": state, "instance_id": f"{'a' if role == 'active' else 'b'}" * 8
            + "-0000-4000-8000-000000000000"}


def test_gateway_list_shows_each_gateway(cli, api):
    api.add("NasGatewaySet", gateways=[gateway("active"), gateway("standby")], state="active")
    run = cli("storage gateway list")
    assert run.column("GATEWAYS") == ["aaaaaaaa:active/ready bbbbbbbb:standby/ready"]
    cli("storage gateway ls --project 1").fails(2)


def test_gateway_replace_follows_the_operation(cli, api):
    started = api.add("NasGatewaySet", gateways=[gateway("standby", "draining")], state="degraded")
    standby = gateway("standby")["instance_id"]
    run = cli(f"storage gateway replace {started['id'][:5]} --gateway {standby}").ok()
    accepted = api.call("storage_nas_gateway_replace")
    assert accepted.json == {"gateway": standby}
    assert run.lines[0].startswith("replacing ") and ", operation " in run.lines[0]
    assert run.lines[1:] == ["  degraded bbbbbbbb:standby/draining"]


@pytest.mark.parametrize("state, ok", [("done", True), ("unwound", False)])
def test_gateway_replace_ends_with_the_operation(cli, api, state, ok):
    api.state.operation_course = ["running", state]
    gateways = api.add("NasGatewaySet")
    run = cli(f"storage gateway replace {gateways['id']}")
    if ok:
        run.ok()
    else:
        run.fails(1, "NAS gateway replace unwound; see corveladm operation show")


def test_gateway_replace_with_nothing_to_rebuild(cli, api):
    gateways = api.add("NasGatewaySet")
    api.reply("storage_nas_gateway_replace", {"gateways": [], "set_id": gateways["id"]}, status=202)
    run = cli(f"storage gateway replace {gateways['id'][:8]}").ok()
    assert len(run.lines) == 1
    assert run.lines[0].startswith(f"every gateway of set {gateways['id'][:8]} runs image ")
    cli("storage gateway replace NOPE").fails(1, 'no NAS gateway set matches "NOPE"')
