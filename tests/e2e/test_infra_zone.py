"""The registry of the zones that the control plane runs on."""

import json

import pytest

from standins import new_id


@pytest.fixture
def cn(api):
    return api.add("CnView", hostname="cn-a")


def spec(api, **fields):
    nic = api.make("InfraZoneNic")
    wanted = {"kind": "notifyd", "alias": "corvel-notifyd0", "nics": [nic], **fields}
    return api.make("InfraZoneSpec", **wanted)


def test_list_and_show(cli, api):
    zones = [api.add("InfraZone", alias=alias, kind=kind)
             for alias, kind in (("b", "nat_gateway"), ("a", "fdb"))]
    assert cli("infra zone ls").column("ALIAS") == ["a", "b"]
    cli("infra zone list --kind nat-gateway").ok()
    assert api.calls("infra_zone_list")[-1].query["kind"] == "nat_gateway"
    cli("infra zone list --kind FDB").fails(2)

    fields = cli("infra zone show b").fields
    assert fields["kind"] == "nat_gateway" and fields["id"] == zones[0]["id"]
    assert cli(f"infra zone show {zones[1]['id']} -j").json["alias"] == "a"
    cli("infra zone show nosuch").fails(3, 'no infra zone with name or id "nosuch"')


def test_register(cli, api, cn):
    zone = new_id()
    run = cli(f"infra zone register {zone} --kind nat-gateway --alias nat0 --host-cn cn-a")
    assert run.ok().out == f"Registered infra zone nat0 (nat-gateway) as {zone}\n"
    body = api.call("infra_zone_register").json
    assert body["provenance"] == "genesis" and body["host_cn_uuid"] == cn["server_uuid"]
    cli(f"infra zone register {zone} --kind fdb --alias x -j -H").fails(2)
    assert len(api.calls("infra_zone_register")) == 1
    cli("infra zone register nat0 --kind fdb --alias x").fails(2)


def test_provision_refuses_a_bad_spec_offline(cli, api):
    cli.file("fdb.json", spec(api, kind="fdb"))
    cli.file("bare.json", spec(api, nics=[]))
    cli.file("broken.json", "{")
    offline = {"CORVELADM_API_KEY": None}
    cli("infra zone provision --target-cn cn-a --spec fdb.json", env=offline).fails(
        1, "fdb zones cannot use generic provisioning; use `corveladm fdb grow` for fdb")
    cli("infra zone provision --target-cn cn-a --spec bare.json", env=offline).fails(
        1, "infra-zone spec must contain at least one NIC")
    cli("infra zone provision --target-cn cn-a --spec broken.json").fails(
        1, "parse infra-zone spec broken.json")
    cli("infra zone provision --target-cn cn-a --spec absent.json").fails(
        1, "read infra-zone spec absent.json")
    assert api.calls() == []


def test_provision_converges(cli, api, cn):
    wanted = spec(api)
    cli.file("spec.json", wanted)
    run = cli("infra zone provision --target-cn cn-a --spec spec.json --no-wait")
    started = api.call("infra_zone_provision_create")
    assert started.json["target_cn_uuid"] == cn["server_uuid"]
    assert run.lines[1] == f"watch with: corveladm operation show {run.lines[0].split()[-1]}"

    api.add("InfraZone", id=wanted["zone_uuid"], alias=wanted["alias"], kind="notifyd",
            host_cn_uuid=cn["server_uuid"], state="active")
    again = cli("infra zone provision --target-cn cn-a --spec spec.json -j")
    assert again.json["converged"] is True
    assert len(api.calls("infra_zone_provision_create")) == 1

    other = api.add("CnView", hostname="cn-b")
    cli("infra zone provision --target-cn cn-b --spec spec.json").fails(
        1, f"already belongs to CN {cn['server_uuid']}; requested CN is {other['server_uuid']}")
    cli.file("renamed.json", {**wanted, "zone_uuid": new_id()})
    cli("infra zone provision --target-cn cn-a --spec renamed.json").fails(
        1, f"existing infra zone {wanted['zone_uuid']} (corvel-notifyd0, notifyd) conflicts")


def test_provision_checks_output_flags_before_it_starts(cli, api, cn):
    cli.file("spec.json", spec(api))
    cli("infra zone provision --target-cn cn-a --spec spec.json -j -H").fails(2)
    assert api.calls("infra_zone_provision_create") == []


def test_teardown(cli, api):
    zone = api.add("InfraZone", alias="corvel-notifyd0", kind="notifyd")
    cli("infra zone teardown corvel-notifyd0").fails(2)
    cli("infra zone teardown corvel-notifyd0 --yes -j -H").fails(2)
    assert api.changes() == []

    run = cli("infra zone teardown corvel-notifyd0 --yes")
    assert run.lines[0].startswith(f"infra-zone teardown started for corvel-notifyd0 ({zone['id']})")
    assert run.lines[-1] == f"infra zone corvel-notifyd0 ({zone['id']}) is torn down"
    assert cli("infra zone teardown corvel-notifyd0 --yes --no-wait -j").json.keys() == {
        "operation_id"}

    terminal = cli.pty("infra zone teardown corvel-notifyd0")
    terminal.expect("The zone is destroyed and the record is terminal.").line("")
    terminal.expect("aborted; nothing torn down")
    terminal.wait().ok()
