"""A silo's package catalog."""

import pytest

GIB = 1 << 30
SMALL = f"lab --name small --cpu 2 --memory-bytes {3 * GIB // 2} --disk-bytes {1 << 50}"


@pytest.fixture
def silo(api):
    return api.add("Silo", name="lab")


def test_create_sends_every_flag_and_prints_the_package(cli, api, silo):
    api.add("Tenant", name="acme", silo=api.add("Silo"))
    acme = api.add("Tenant", name="acme", silo=silo)["id"]
    run = cli(
        f"silo package create {SMALL} --group general --disk-class nvme --kind sandbox"
        " --trait gpu=no --trait pool=[vm,sandbox] --trait gpu=true --visible-to acme"
        " --disk size=1G"
    ).ok()

    body = api.call("silo_package_create").json
    assert [disk["size_bytes"] for disk in body.pop("default_disks")] == [GIB]
    assert body == {
        "cpu": 2,
        "cpu_class": "generic",
        "description": "",
        "disk_bytes": 1 << 50,
        "disk_class": "nvme",
        "group": "general",
        "kind": "sandbox",
        "memory_bytes": 3 * GIB // 2,
        "name": "small",
        "traits": {"gpu": True, "pool": ["vm", "sandbox"]},
        "visible_to": [acme],
    }
    assert run.lines == [
        "Package small v1",
        f"  id:          {api.one('Package')['id']}",
        f"  silo:        {silo['id']}",
        "  group:       general",
        "  cpu:         2",
        "  memory:      1.5GiB (1610612736 bytes)",
        "  disk:        1024TiB (1125899906842624 bytes)",
        "  cpu-class:   generic",
        "  disk-class:  nvme",
        f"  visible-to:  {acme}",
        "  kind:        sandbox",
        "  traits:      gpu=true pool=[vm,sandbox]",
        "  active:      yes",
        "  created:     2026-01-02 03:04:05 UTC",
    ]
    assert cli("silo package show small --silo lab").out == run.out

    row = cli("silo package ls lab").rows[0]
    assert (row["MEMORY"], row["CLASS"], row["ACTIVE"]) == ("1.5GiB", "generic/nvme", "yes")


@pytest.mark.parametrize(
    "flags, code, message",
    [
        ("--trait gpu", 1, "gpu: expected key=value"),
        ("--visible-to nobody", 3, 'no tenant with name or id "nobody" in silo'),
        ("--disk size=much", 2, "--disk"),
    ],
)
def test_a_bad_definition_publishes_nothing(cli, api, silo, flags, code, message):
    cli(f"silo package create {SMALL} {flags}").fails(code, message)
    assert not api.changes()


def test_a_family_is_created_once_and_then_updated(cli, api, silo):
    cli(f"silo package update {SMALL}").fails(3, 'update package "small" (a 404 means no such')
    first = cli(f"silo package create {SMALL} -j").json
    cli(f"silo package create {SMALL}").fails(1, 'create package "small" (a 409 means the name')

    lines = cli(f"silo package update {SMALL}").lines
    assert lines[0] == "Package small v2"
    assert "  visible-to:  (whole silo)" in lines
    assert lines[-1] == f"  supersedes:  {first['id']} (v1, now inactive; retained for billing)"
    assert cli("silo package list lab").column("VERSION") == ["2"]
    assert cli("silo package list lab --all-versions").column("VERSION") == ["1", "2"]

    api.fail("silo_package_list", 500, "catalog is down")
    assert cli(f"silo package update {SMALL}").lines[-1].startswith("  created:")


def test_retire_and_reinstate(cli, api, silo):
    package = api.add("Package", name="small", silo=silo)
    assert cli("silo package retire small --output active").lines == ["active  false"]
    assert not package["active"]

    cli("silo package reinstate small").fails(3)
    cli("silo package reinstate small@1").ok()
    assert package["active"]
