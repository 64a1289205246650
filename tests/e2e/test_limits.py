"""Silo plans, tenant overrides and project caps."""

import copy

import pytest

# flag -> dimension, in the order of every table
DIMENSIONS = {
    "projects": "projects",
    "instances": "instances",
    "vcpus": "vcpus",
    "memory": "memory_bytes",
    "disk": "disk_bytes",
    "nat-gateways": "nat_gateways",
    "load-balancers": "load_balancers",
    "filesystems": "filesystems",
    "filesystem-bytes": "filesystem_bytes",
    "external-ips": "external_ips",
    "sandboxes": "sandboxes",
    "ssh-relays": "ssh_relays",
}
NUMBERED = {dimension: number for number, dimension in enumerate(DIMENSIONS.values())}


@pytest.fixture
def project(api):
    return api.add("Project", name="shop", tenant=api.add("Tenant", name="acme"))


@pytest.fixture
def plans(api):
    return api.add(
        "SiloLimits",
        silo=api.add("Silo", name="lab"),
        trial=NUMBERED,
        standard=dict.fromkeys(NUMBERED, "unlimited"),
        default_project_cap={"vcpus": 8},
    )


def test_a_silo_shows_its_three_plans(cli, plans):
    lines = cli("silo limits show lab").lines
    assert lines[:2] + lines[3:5] == [
        f"Silo {plans['silo_id']} limits",
        "  dimension                     trial         standard      project cap",
        "  instances                         1        unlimited                -",
        "  vcpus                             2        unlimited                8",
    ]
    assert [line.split()[:2] for line in lines[2:]] == [[d, str(n)] for d, n in NUMBERED.items()]


@pytest.mark.parametrize("plan", ["trial", "standard", "default-project-cap"])
def test_changing_one_plan_keeps_all_else(cli, api, plans, plan):
    member = plan.replace("-", "_")
    wanted = {name: copy.copy(plans[name]) for name in ("trial", "standard", "default_project_cap")}
    wanted[member].update(instances="unlimited", memory_bytes=8 << 30)

    run = cli(f"silo limits set lab --plan {plan} --instances UNLIMITED --memory 8G -y").ok()
    assert f"change the {member} limits of silo {plans['silo_id']}" in run.err
    assert api.call("system_silo_limits_update").json == wanted


def test_every_flag_reaches_its_own_dimension(cli, api, project):
    flags = [f"--{flag}={NUMBERED[dimension]}" for flag, dimension in DIMENSIONS.items()]
    cli("tenant limits set acme -y", *flags).ok()
    assert api.call("silo_tenant_limit_override_update").json == {"set": NUMBERED}


@pytest.mark.parametrize(
    "command, code, message",
    [
        ("silo limits set default --plan trial", 1, "name at least one limit to set"),
        ("tenant limits set acme", 1, "such as --instances 4, or one to --unset"),
        ("tenant limits set acme --disk 1 --unset disk", 1, "disk_bytes is both set and unset"),
        ("tenant limits set acme --vcpus 4G", 2, '"4G" is not a number or "unlimited"'),
        ("tenant limits set acme --vcpus -1", 2, '"-1" is not a number or "unlimited"'),
        ("tenant limits set acme --memory lots", 2, "is not a size"),
        ("tenant project cap set acme shop --unset Disk", 2, '"Disk" is not a dimension'),
    ],
)
def test_a_senseless_change_asks_nothing_of_the_server(cli, api, command, code, message):
    cli(command, "-y").fails(code, message)
    assert not api.calls()


@pytest.mark.parametrize(
    "command, operation, nothing_stored, context",
    [
        (
            "tenant limits set acme",
            "silo_tenant_limit_override_update",
            "tenant {tenant_id} has no override to unset from",
            "set tenant limit override",
        ),
        (
            "tenant project cap set acme shop",
            "project_cap_update",
            "project {id} has no cap to unset from",
            "set project cap",
        ),
    ],
)
def test_unset(cli, api, project, command, operation, nothing_stored, context):
    cli(f"{command} -y --unset memory --unset NAT_GATEWAYS --unset ssh-relays").ok()
    unset = ["memory_bytes", "nat_gateways", "ssh_relays"]
    assert api.call(operation).json == {"set": {}, "unset": unset}

    api.fail(operation, 404, "not found")
    cli(f"{command} -y --unset vcpus").fails(1, nothing_stored.format(**project))
    assert context in cli(f"{command} -y --unset vcpus --instances 1").err


def test_a_tenant_shows_usage_and_the_source_of_each_limit(cli, api, project):
    tenant = project["tenant_id"]
    limit = {"dimension": "vcpus", "limit": "unlimited", "used": 6, "source": "override"}
    view = {"tenant_id": tenant, "standing": "pending", "usage_certified": False, "limits": [limit]}
    api.reply("silo_tenant_limits_view", view)
    assert cli("tenant limits show acme").lines == [
        f"Tenant {tenant} limits",
        "  standing: pending",
        "  plan:     none (may not provision)",
        "  usage:    not yet reconciled; capped limits refuse until it is",
        "  dimension                     limit             used         source",
        "  vcpus                     unlimited                6       override",
    ]

    cleared = cli("tenant limits clear acme -y").ok()
    assert f"remove the limit override of tenant {tenant}" in cleared.err
    assert api.call("silo_tenant_limit_override_delete").params["tenant"] == tenant


def test_project_caps_show_list_and_clear(cli, api, project):
    api.add("ProjectCap", project=project, limits={"disk_bytes": "unlimited", "vcpus": 4})
    listed = f"{project['tenant_id']} {project['id']} vcpus=4 disk_bytes=unlimited"
    assert cli("tenant project cap list").lines == [listed]

    lines = cli("tenant project cap show acme shop").lines
    assert (lines[0], lines[4].split()) == (f"Project {project['id']} cap", ["vcpus", "4"])

    cli("tenant project cap clear acme shop -y").ok()
    assert cli("tenant project cap list").lines == []
