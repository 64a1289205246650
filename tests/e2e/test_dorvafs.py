"""File-storage clusters: the secrets file, zones provisioned one at a time, and whole clusters
deployed from a plan."""

import json
import stat
import tomllib

import pytest

IMAGE = "00000000-0000-4000-8000-000000000001"
NEXT_IMAGE = "00000000-0000-4000-8000-000000000002"
CN = "11111111-1111-4111-8111-111111111111"
ZONE = f"--image {IMAGE} --control-ip 10.0.0.5 --netmask 255.255.255.0 --gateway 10.0.0.1"
SHARED = (f"{ZONE} --secrets-file secrets.json --domain dc.example"
          " --corveld-url https://corveld.dc --no-wait")
MASTER = (f"infra dorvafs master provision --target-cn cn-a {SHARED}"
          " --fdb-peers 10.0.0.3,10.0.0.4 --fdb-secret-file fdb")
STORAGE = (f"infra dorvafs storage provision --target-cn cn-a {SHARED}"
           " --index 2 --master-ip 10.0.0.5")

PLAN = f"""
name = "fs1"
image_uuid = "{IMAGE}"
gateway_storage_ips = ["10.1.0.50"]

[control_network]
nic_tag = "admin"
netmask = "255.255.255.0"

[storage_network]
nic_tag = "storage"
vlan_id = 12
netmask = "255.255.0.0"
resolvers = ["10.1.0.1"]

[[masters]]
cn_uuid = "{CN}"
control_ip = "10.0.0.21"
storage_ip = "10.1.0.21"

[[storage_nodes]]
cn_uuid = "{CN}"
control_ip = "10.0.0.31"
storage_ip = "10.1.0.31"
labels = ["rack=a1"]
"""

# One network for all, as in a test installation.
SHARED_PLAN = f"""
name = "lab"
image_uuid = "{IMAGE}"
control_network = {{ nic_tag = "admin", netmask = "255.255.255.0" }}
storage_network = {{ nic_tag = "admin", netmask = "255.255.255.0", shared_with_admin = true }}
masters = [{{ cn_uuid = "{CN}", control_ip = "10.0.0.21", storage_ip = "10.0.0.21" }}]
storage_nodes = [{{ cn_uuid = "{CN}", control_ip = "10.0.0.31", storage_ip = "10.0.0.31" }}]
"""


@pytest.fixture
def secrets(cli):
    cli("infra dorvafs secrets-init --out secrets.json").ok()
    cli.file("fdb", " fdb-secret\n")


@pytest.fixture
def node(api):
    return api.add("CnView", hostname="cn-a", server_uuid=CN)


def test_secrets_file_is_private_complete_and_never_overwritten(cli):
    cli("infra dorvafs secrets-init --out secrets.json").ok()
    path = cli.home / "secrets.json"
    first = path.read_bytes()
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    written = json.loads(first)
    assert list(written) == ["mount_cap_token_key", "mount_issuer_key_id", "admin_cap_token_key",
                             "chunk_access_key", "fs_root_key", "fs_root_key_id"]
    assert (written["mount_issuer_key_id"], written["fs_root_key_id"]) == ("mount-1", "root-1")
    assert first.endswith(b"}\n") and b'\n  "fs_root_key"' in first
    cli("infra dorvafs secrets-init --out secrets.json").fails(1, "it must not exist")
    assert path.read_bytes() == first
    assert sorted(p.name for p in cli.home.iterdir() if p.name.startswith("secrets")) == [
        "secrets.json"]


def test_provision_reads_only_a_private_sound_secrets_file(cli, api, secrets, node):
    path = cli.home / "secrets.json"
    path.chmod(0o640)
    cli(f"{MASTER} --dry-run").fails(1, "chmod 600")
    path.chmod(0o600)
    written = json.loads(path.read_text())
    path.write_text(json.dumps({**written, "fs_root_key_id": "root/1"}))
    cli(f"{MASTER} --dry-run").fails(1, "fs_root_key_id must be 1 to 64 characters")
    path.write_text(json.dumps({**written, "extra": 1}))
    cli(f"{MASTER} --dry-run").fails(1, "parse")
    assert api.calls() == []


def test_master_provision_mints_its_tokens_and_sends_the_spec(cli, api, secrets, node):
    api.reply("certificate_bootstrap_token_create", {"token": "tok-1"}, status=201)
    cli(f"{MASTER} --node-id 2 --gateway-identity --ram-gb 8 --resolver 10.0.0.53"
        " --resolver 10.0.0.54").ok()
    tokens = api.calls("certificate_bootstrap_token_create")
    roles = [call.json["dorvafs"]["role"] for call in tokens]
    assert roles == ["master", "gateway"]
    spec = api.call("infra_zone_provision_create").json["spec"]
    assert (spec["kind"], spec["alias"], spec["ram_mb"], spec["cpu_cap"], spec["quota_gb"]) == (
        "dorvafs_master", "corvel-dorvafs-master1", 8192, 400, 20)
    assert spec["resolvers"] == ["10.0.0.53", "10.0.0.54"]
    nic = spec["nics"][0]
    assert (nic["interface"], nic["ip"], nic["mtu"], nic["primary"]) == ("net0", "10.0.0.5", 1500, True)
    token = tokens[0].json
    assert token == {"description": "corvel-dorvafs-master1", "dorvafs": {"role": "master"},
                     "zone": "dc.example", "zone_uuid": spec["zone_uuid"]}
    assert "fdb-secret" in spec["customer_metadata"].values()


def test_a_second_provision_converges_and_mints_nothing(cli, api, secrets, node):
    cli(f"{STORAGE} --chunkd").ok()
    assert len(api.calls("certificate_bootstrap_token_create")) == 2
    api.forget_calls()
    cli(STORAGE.replace(" --no-wait", "") + " --chunkd").ok()
    assert api.calls("certificate_bootstrap_token_create") == []
    assert api.calls("infra_zone_provision_create") == []


def test_storage_dry_run_redacts_and_needs_no_session(cli, api, secrets):
    cli.sign_out()
    run = cli(f"{STORAGE.replace('cn-a', 'rack-7')} --chunkd --label rack=a1 --label zone-b=r2"
              " --dry-run --json").ok()
    spec = json.loads(run.out)
    assert list(spec) == sorted(spec)
    metadata = spec["customer_metadata"]
    assert all(value == "<redacted>" for key, value in metadata.items()
               if key.endswith(("_key", "_token", "_secret")))
    assert "host=<target cn uuid>,rack=a1,zone-b=r2" in metadata.values()
    again = json.loads(cli(f"{STORAGE} --dry-run").out)
    assert again["zone_uuid"] != spec["zone_uuid"]
    assert api.calls() == []


@pytest.mark.parametrize("label, message", [
    ("rack", 'label "rack" must be key=value'),
    ("rack=a=b", "label \"rack=a=b\" may use only letters, digits, '.', '_' and '-'"),
    ("=a1", "may use only letters"),
    ("host=x", "the host label is the target CN's uuid; drop --label host=x"),
])
def test_labels_are_checked_before_anything(cli, api, label, message):
    cli(f"{STORAGE} --chunkd --label {label}").fails(1, message)
    assert api.calls() == []


def test_labels_need_the_chunk_daemon(cli):
    cli(f"{STORAGE} --label rack=a1").fails(2, "--chunkd")


def test_smoke_identity(cli, api):
    master = api.add("InfraZone", alias="corvel-dorvafs-master0")
    api.add("InfraZone", alias="corvel-dorvafs-storage0")
    api.reply("certificate_bootstrap_token_create", {"token": "tok-9"}, status=201)
    run = cli("infra dorvafs smoke-identity corvel-dorvafs-master0 --domain dc.example").ok()
    zone = master["id"]
    assert run.out == (
        "# Run on the zone's CN, in the global zone.\n"
        f"zlogin {zone} kiplo-put corvel:dorvafs_certs_gateway_stream dorvafs-gateway:{zone}\n"
        f"printf '%s' 'tok-9' | zlogin {zone} kiplo-put corvel:dorvafs_certs_gateway_token\n"
        f"zlogin {zone} svcadm enable -s site/corvel-dorvafs-certs:gateway\n"
        f"zlogin {zone} ls /data/dorvafs-tls/gateway   # chain.pem key.pem\n")
    assert api.call("certificate_bootstrap_token_create").json == {
        "description": "corvel-dorvafs-master0 smoke identity", "expires_in_seconds": 3600,
        "dorvafs": {"role": "gateway"}, "zone": "dc.example", "zone_uuid": zone}
    cli("infra dorvafs smoke-identity corvel-dorvafs-storage0 --domain dc.example").fails(
        1, "corvel-dorvafs-storage0 is not a DorvaFS master zone")
    cli("infra dorvafs smoke-identity nothing --domain dc.example").fails(
        1, "no infra zone is named nothing")


def test_plan_prints_the_request_that_tomllib_reads_alike(cli, api):
    cli.sign_out()
    cli.file("plan.toml", PLAN)
    run = cli("infra dorvafs deploy plan --file plan.toml --format yaml").ok()
    sent = json.loads(run.out)
    read = tomllib.loads(PLAN)
    control = {**read["control_network"], "vlan_id": 0}
    assert sent == {**read, "region": 0, "control_network": control}
    assert list(sent) == ["name", "image_uuid", "region", "control_network", "storage_network",
                          "masters", "storage_nodes", "gateway_storage_ips"]
    assert api.calls() == []


@pytest.mark.parametrize("change, message", [
    ("storage_node", "parse plan.toml"),
    ("admin_port = 0\n", "plan.toml: admin_port must be nonzero"),
])
def test_a_bad_plan_fails_with_its_path(cli, change, message):
    text = PLAN.replace("storage_nodes", change) if change == "storage_node" else change + PLAN
    cli.file("plan.toml", text)
    cli("infra dorvafs deploy plan --file plan.toml").fails(1, message)


def test_apply_waits_for_the_deployment_and_shows_it(cli, api):
    cli.file("plan.toml", SHARED_PLAN)
    run = cli("infra dorvafs deploy apply --file plan.toml").ok()
    assert run.err.count("WARNING: the storage network is the admin network") == 2
    assert run.fields["state"] == "active"
    assert api.call("dorvafs_deployment_create").json["storage_network"]["shared_with_admin"]
    zones = [line.split(None, 1)[1] for line in run.lines if line.startswith("zone ")]
    aliases = [zone.split()[0] for zone in zones]
    assert aliases == ["corvel-dorvafs-master0", "corvel-dorvafs-storage0"]
    assert zones[0].endswith(f"cn={CN[:8]} control=10.0.0.21 storage=10.0.0.21")
    assert len(api.calls("dorvafs_deployment_view")) == 1


def test_apply_without_wait_still_fails_on_a_failed_deployment(cli, api):
    cli.file("plan.toml", PLAN)
    api.reply("dorvafs_deployment_create", {"name": "fs1", "state": "failed"}, status=201)
    cli("infra dorvafs deploy apply --file plan.toml --no-wait").fails(
        1, "DorvaFS deployment fs1 failed: no reason recorded")


def test_status_lists_and_finds_by_name_or_id_prefix(cli, api):
    first = api.add("DorvafsDeploymentView", name="fs1", state="active")
    api.add("DorvafsDeploymentView", name="fs2", state="planned")
    api.page_size = 1
    assert cli("infra dorvafs deploy status").column("NAME") == ["fs1", "fs2"]
    assert cli("infra dorvafs deploy status fs1").fields["id"] == first["id"]
    assert cli(f"infra dorvafs deploy status {first['id'][:8]}").fields["name"] == "fs1"
    cli('infra dorvafs deploy status ""').fails(1, '"" matches more than one DorvaFS deployment')
    cli("infra dorvafs deploy status fs9").fails(1, 'no DorvaFS deployment matches "fs9"')
    api.forget_calls()
    cli("infra dorvafs deploy status -s colour").fails(2)
    assert api.calls() == []


def test_status_stops_on_a_repeated_cursor(cli, api):
    page = {"items": [], "next_page": "again"}
    api.replies("dorvafs_deployment_list", page)
    cli("infra dorvafs deploy status").fails(1, "the server repeated a page cursor")
    assert len(api.calls("dorvafs_deployment_list")) == 2


def test_upgrade_follows_until_the_zones_run_the_image(cli, api):
    cli.file("plan.toml", PLAN)
    cli("infra dorvafs deploy apply --file plan.toml --no-wait").ok()
    run = cli(f"infra dorvafs deploy upgrade fs1 --image {NEXT_IMAGE}@s2 --storage").ok()
    assert run.lines[0] == f"upgrading {IMAGE} -> {NEXT_IMAGE}@s2, storage nodes too"
    assert run.lines[-1] == f"DorvaFS deployment fs1 runs image {NEXT_IMAGE}"
    assert f"  corvel-dorvafs-storage0 storage from {IMAGE[:8]} upgraded" in run.lines
    assert api.call("dorvafs_deployment_upgrade").json == {
        "dry_run": False, "image_stamp": "s2", "image_uuid": NEXT_IMAGE, "storage": True}


def test_upgrade_dry_run_prints_the_plan_only(cli, api):
    deployment = api.add("DorvafsDeploymentView", name="fs1", image_uuid=IMAGE)
    api.reply("dorvafs_deployment_upgrade", {
        "deployment_id": deployment["id"], "dry_run": True, "problems": ["a master is down"],
        "upgrade": {"from_image_uuid": IMAGE, "to_image_uuid": NEXT_IMAGE, "storage": False,
                    "zones": []}}, status=202)
    run = cli(f"infra dorvafs deploy upgrade fs1 --image {NEXT_IMAGE} --dry-run").ok()
    assert run.lines == [f"would upgrade {IMAGE} -> {NEXT_IMAGE}", "  problem: a master is down"]
    assert api.calls("dorvafs_deployment_view") == []


@pytest.mark.parametrize("image, message", [
    ("nope@s1", '"nope@s1" is not <uuid>[@stamp]'),
    (f"{NEXT_IMAGE}@", f'"{NEXT_IMAGE}@" has an empty stamp'),
])
def test_upgrade_refuses_a_bad_image_before_connecting(cli, api, image, message):
    cli.sign_out()
    cli(f"infra dorvafs deploy upgrade fs1 --image {image}").fails(1, message)


def test_destroy_and_delete_need_yes_before_anything(cli, api):
    cli.sign_out()
    cli("infra dorvafs deploy destroy fs1").fails(
        1, "destroying a DorvaFS deployment deletes all its data; pass --yes")
    cli("infra dorvafs deploy delete fs1").fails(1, "deleting a DorvaFS deployment needs --yes")
    cli("infra dorvafs deploy delete fs1 -y").fails(2)


def test_destroy_follows_until_the_deployment_is_gone(cli, api):
    api.add("DorvafsDeploymentView", name="fs1", state="active")
    run = cli("infra dorvafs deploy destroy fs1 --yes").ok()
    assert run.lines == ["destroying DorvaFS deployment fs1", "destroyed DorvaFS deployment fs1"]


def test_destroy_that_turns_active_again_fails(cli, api):
    deployment = api.add("DorvafsDeploymentView", name="fs1", state="active")
    api.replies("dorvafs_deployment_view", {**deployment, "state": "destroying"},
                {**deployment, "state": "active"})
    cli("infra dorvafs deploy destroy fs1 --yes").fails(
        1, "DorvaFS deployment fs1 was not destroyed")


def test_delete(cli, api):
    deployment = api.add("DorvafsDeploymentView", name="fs1", state="planned")
    assert cli("infra dorvafs deploy delete fs1 --yes").lines == ["deleted DorvaFS deployment fs1"]
    assert api.call("dorvafs_deployment_delete").path.endswith(deployment["id"])
