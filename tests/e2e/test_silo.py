"""Silos, their issuer bindings and their provisioning policy."""

import pytest


def test_create_rename_and_show(cli, api):
    created = cli("silo create --name lab").lines
    silo = api.one("Silo")
    assert api.call("silo_create").json == {"name": "lab"}
    assert created == [
        f"Created silo lab ({silo['id']})",
        f"  default tenant: {silo['default_tenant_id']}",
        "  next: corveladm silo identity provision lab --portal-url <url>",
    ]

    cli("silo rename lab").fails(1, "give --name or --description (or both)")
    renamed = cli("silo rename lab --name test --description", "")
    assert renamed.lines == [f"Updated silo test ({silo['id']})"]
    assert api.call("silo_update").json == {"description": "", "name": "test"}

    assert cli("silo ls").column("NAME") == ["test"]
    assert cli("silo show test --output id").lines == [f"id  {silo['id']}"]


def test_issuer_bindings(cli, api):
    silo = api.add("Silo", name="lab")["id"]
    binding = {"silo_id": silo, "issuer_url": "https://id/realms/1"}
    assert cli("silo duzazadov-issuer ls").lines == ["No silo duzazadov issuer bindings."]

    api.reply("silo_duzazadov_issuer_update", binding)
    bound = cli("silo duzazadov-issuer bind lab --issuer-url https://id/realms/1/")
    assert bound.lines == [f"Bound silo {silo} to duzazadov issuer https://id/realms/1"]
    assert api.call("silo_duzazadov_issuer_update").json == {"issuer_url": "https://id/realms/1/"}

    api.reply("silo_duzazadov_issuer_list", [{**binding, "issuer_url": "a\x1b[2J\nb"}])
    assert cli("silo duzazadov-issuer list").lines == [f"{silo}  a?[2J?b"]

    unbind = "silo duzazadov-issuer unbind lab"
    assert cli(unbind).lines == [f"Removed duzazadov issuer binding for silo {silo}"]
    assert cli(unbind, "-j").json == {"silo_id": silo}


def test_setting_the_sizing_mode_keeps_the_rest_of_the_policy(cli, api):
    policy = {
        "free_form_limits": None,
        "instance_sizing": "package-or-free-form",
        "rate_card": {
            "cpu_per_hour": "0.0100000000000000001",
            "currency": "EUR",
            "local_disk_gib_per_hour": "3",
            "memory_gib_per_hour": "2",
            "replicated_standard_disk_gib_per_hour": "4",
        },
        "storage_classes": {"copies": 2, "enabled": ["local", "replicated_standard"]},
    }
    api.add("SiloProvisioningPolicy", silo=api.add("Silo", name="lab"), **policy)
    change = "silo provisioning-policy set lab --instance-sizing"

    cli(change, "unknown").fails(1, "`unknown` is not a settable sizing mode")
    assert not api.calls()

    assert cli(change, "package-only").lines == [
        "instance sizing: package-only",
        "free-form limits: none",
        "rate card (EUR/hour): cpu 0.0100000000000000001, memory GiB 2, local disk GiB 3, "
        "replicated standard disk GiB 4, replicated performance disk GiB unpriced",
    ]
    sent = api.call("silo_provisioning_policy_update").json
    assert sent == {**policy, "instance_sizing": "package-only"}


def test_a_policy_that_says_nothing_of_limits_has_the_default_ladder(cli, api):
    api.add("Silo", name="lab")
    api.raw("silo_provisioning_policy_view", {"instance_sizing": "by-weight"})
    lines = cli("silo provisioning-policy show lab").lines
    assert lines[:3] == [
        "instance sizing: unknown",
        "free-form limits: disk 50 GiB min, 75 GiB per GiB of memory",
        "  1 vCPU: 1-8 GiB memory",
    ]
    assert lines[6:] == ["  16 vCPU: 16-128 GiB memory", "rate card: none"]


IDS = "--silo {silo} --tenant {tenant}"
SIZES = "--name small --cpu 1 --memory-bytes 1 --disk-bytes 1"


@pytest.mark.parametrize(
    "command",
    [
        "silo create --name x",
        "silo rename default --name x",
        "silo duzazadov-issuer bind default --issuer-url x",
        "silo duzazadov-issuer unbind default",
        "silo provisioning-policy set default --instance-sizing package-only",
        f"silo package create default {SIZES}",
        f"silo package update default {SIZES}",
        "silo package retire small",
        "tenant create --name x",
        "tenant create-user default default --username u --password p",
        "tenant project create default --name x",
        "tenant idp set default --issuer-url x --client-id x --client-secret-stdin",
        "tenant ssh-key add default --name x --public-key x",
        "auth ssh-key add --name x --public-key x",
        "api-key create",
        f"system tenant standing set {IDS} --status active --admission payment"
        " --if-billing-epoch 0",
        f"system tenant standing record-proof {IDS} --proof email-verified --if-billing-epoch 0",
        f"system tenant billing-exempt set {IDS} --reason x",
        f"system tenant billing-exempt clear {IDS}",
    ],
)
def test_contradictory_output_flags_are_refused_before_any_change(cli, api, command):
    tenant = api.add("Tenant", name="default")
    api.add("Package", name="small")
    cli(command.format(silo=tenant["silo_id"], tenant=tenant["id"]), "-jH").fails(2, "-H omits")
    assert not api.changes()
