"""Listing, creating, deleting, starting and stopping instances."""

import pytest

GIB = 1 << 30


@pytest.fixture
def cn(api):
    return api.add("CnView", hostname="cn01")


def test_the_fleet_is_listed_node_by_node_with_labels(cli, api, cn):
    image = api.add("Image", name="debian", version="12")
    broken = {"state": "failed", "reason": "no\x1bdisk"}
    api.add("Instance", name="web", host_cn_uuid=cn, image_id=image, brand="bhyve")
    older = api.add(
        "Instance",
        name="db",
        host_cn_uuid=api.add("CnView", hostname="cn02"),
        state=broken,
        created_at="2020-01-01T00:00:00Z",
    )

    shown = [[r[c] for c in ("NAME", "IMG", "STATE", "FLAGS", "CN")] for r in cli("ls").rows]
    assert shown == [
        ["db", older["image_id"][:8], "failed (no?disk)", "-", "cn02"],
        ["web", "debian@12", "running", "B", "cn01"],
    ]
    assert len(api.calls("system_instance_list")) == 2
    assert cli("inst ls -j").json[0] == cli("instance show db -j").json["instance"]

    api.fail("system_image_list", 500)
    assert cli("instance list --cn cn01").column("IMG") == [image["id"][:8]]


def test_filters_are_sent_as_ids_and_ignore_the_stored_scope(cli, api, cn):
    project = api.add("Project", name="shop", tenant=api.add("Tenant", name="acme"))
    silo, image = api.one("Silo"), api.add("Image", name="debian")
    cli.scope(tenant=api.add("Tenant", name="other"))
    common = {"cn": cn.key, "image": image.key, "state": "stopped", "limit": "500"}
    flags = f"ls --silo {silo['name']} --cn cn01 --image debian --state stopped"

    cli(flags).ok()
    assert api.call("system_instance_list").query == {**common, "silo": silo.key}

    cli(f"{flags} --tenant acme --project shop").ok()
    owner = {"tenant": project["tenant_id"], "project": project.key}
    assert api.call("instance_list").query == {**common, **owner}

    cli("ls --project shop").fails(2, "--project needs --tenant")


@pytest.mark.parametrize("narrowing", ["--cn cn01", "--image debian"])
def test_a_typed_tenant_narrows_a_search_by_node_or_image(cli, api, cn, narrowing):
    place = {"host_cn_uuid": cn, "image_id": api.add("Image", name="debian")}
    acme, globex = (
        api.add("Project", name="shop", tenant=api.add("Tenant", name=name))
        for name in ("acme", "globex")
    )
    api.add("Project", name="empty", tenant_id=globex["tenant_id"])
    api.add("Instance", name="web", project=globex, **place)

    for elsewhere in ("--tenant acme", "--tenant globex --project empty"):
        cli(f"instance delete web -y {narrowing} {elsewhere}").fails(3)
    assert not api.changes()

    meant = api.add("Instance", name="web", project=acme, **place)
    cli(f"instance delete web -y {narrowing}").fails(1, "matches 2")
    cli(f"instance delete web -y {narrowing} --tenant acme").ok()
    assert api.call("instance_delete").params["instance_id"] == meant.key


@pytest.mark.parametrize(
    ("action", "op", "state"),
    [
        ("start", "instance_start", "running"),
        ("stop", "instance_stop", "stopped"),
        ("restart", "instance_reboot", "running"),
    ],
)
def test_a_change_of_state_is_confirmed_and_shown(cli, api, cn, action, op, state):
    web = api.add("Instance", name="web", state="stopping", host_cn_uuid=cn)

    plan = cli(f"instance {action} web --dry-run").ok()
    assert f"{action} instance web ({web.key[:8]}), currently stopping" in plan.err
    assert plan.out == ""
    cli(f"instance {action} web -y -o colour").fails(2, "unknown field")
    assert not api.changes()

    run = cli(f"instance {action} web -y -o state,cn")
    assert run.lines == [f"state  {state}", "cn     cn01"]
    assert api.call(op).path == f"/v1/instances/{web.key}/{action}"

    api.fail(op, 409, "busy")
    cli(f"instance {action} web -y").fails(1, "busy", f"/v1/instances/{{id}}/{action}")


@pytest.mark.parametrize(("flag", "force", "mark"), [("", "false", ""), ("--force", "true", " (forced)")])
def test_delete_always_says_whether_it_is_forced(cli, api, flag, force, mark):
    web = api.add("Instance")
    cli(f"instance rm {web.key} {flag}").fails(2)
    run = cli(f"instance rm {web.key} {flag} -y").ok()
    assert f"delete instance {web.key}{mark}\n" in run.err
    assert api.call("instance_delete").query == {"force": force}


@pytest.fixture
def create(cli, api):
    subnet = api.add("Subnet", name="private")
    api.add("Image", name="debian", version="12")
    cli.scope(tenant=api.one("Tenant"), project=api.one("Project", id=subnet["project_id"]))
    words = "instance create --name web --image-id debian@12 --primary-subnet-id private"
    return lambda more="", **options: cli(f"{words} {more}", **options)


def test_create_resolves_every_reference(cli, api, cn, create):
    tenant = api.one("Tenant")
    owner = {"kind": "tenant", "tenant_id": tenant.key}
    keys = [api.add("SshKey", name=name, scope=owner, tenant=tenant) for name in ("bob", "amy")]
    package = api.add("Package", name="small", active=True, silo_id=tenant["silo_id"])
    api.add("Package", name="small", active=True, silo=api.add("Silo"))
    cli.file("init.yaml", "#cloud-config\n")

    run = create(
        "--ssh-key-id bob --ssh-key-id amy --package small --user-data init.yaml "
        "--data-disk 2G,replicas=2 --disk boot,type=replicated"
    )

    call = api.call("instance_create")
    assert call.query == {"tenant": tenant.key, "project": api.one("Project").key}
    assert call.json == {
        "cpu": 0,
        "cpu_class": "generic",
        "description": "",
        "disk_class": "generic",
        "disks": [
            {"role": "boot", "type": "replicated"},
            {"role": "data", "type": "replicated", "size_bytes": 2 * GIB, "replicas": 2},
        ],
        "image_id": api.one("Image").key,
        "memory_bytes": 0,
        "name": "web",
        "package_id": package.key,
        "primary_subnet_id": api.one("Subnet").key,
        "ssh_key_ids": [key.key for key in keys],
        "user_data": "#cloud-config\n",
    }
    assert "image        debian@12" in run.lines


def test_create_on_a_node_takes_the_operator_route(api, cn, create):
    run = create("--cn cn01 --cpu 2 --memory-bytes 1024 --user-data - -j", stdin="hello")

    call = api.call("system_instance_create")
    assert call.query["cn"] == run.json["host_cn_uuid"] == cn.key
    assert [call.json[key] for key in ("cpu", "memory_bytes", "user_data")] == [2, 1024, "hello"]
    assert not api.calls("system_image_list")[1:], "JSON needs no labels"


@pytest.mark.parametrize(
    ("flags", "code", "text"),
    [
        ("--disk boot --disk boot", 1, "give one boot --disk"),
        ("--user-data missing", 1, "read user-data file missing"),
        ("--user-data binary", 1, "read user-data file binary"),
        ("--package huge", 3, "no package"),
        ("--cn cn99", 3, "no CN"),
        ("-o colour", 2, "unknown field"),
    ],
)
def test_create_refuses_before_it_acts(cli, api, create, flags, code, text):
    cli.file("binary", b"\xff\xfe")
    create(flags).fails(code, text)
    assert not api.changes()
