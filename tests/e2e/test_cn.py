"""The inventory, the approval and the settings of compute nodes."""

import pytest

from standins import timestamp

ID = "3f2a9c1e-0000-4000-8000-000000000001"
IMAGE = "77aa00bb-0000-4000-8000-000000000002"


@pytest.fixture
def cn(api):
    return api.add("CnView", server_uuid=ID, hostname="cn1", role="tenant", admin_ip="10.0.0.11")


def test_list_joins_traits_and_labels(cli, api, cn):
    api.page_size = 1
    api.add("CnView", hostname="cn0", state="pending", last_seen=timestamp(hours=-3))
    api.add("CnTraitsView", server_uuid=ID, traits={"gpu": "a100"}, labels={"b": "2", "a": "1"})

    header = cli("cns").lines[0].split()
    assert header == ["SHORTID", "HOSTNAME", "STATE", "ROLE", "ADMIN_IP", "SEEN", "AGE", "TRAITS"]
    assert cli("cn ls -H -o hostname,seen,traits,labels").lines[1].split() == [
        "cn1", "-", "gpu=a100", "a=1", "b=2",
    ]
    bare, joined = cli("cn list -j").json
    assert "traits" not in bare and list(joined) == sorted([*cn, "labels", "traits"])
    assert cli("cns --state pending -o seen").column("SEEN") == ["3h"]
    cli("cns --state setting-up").fails(2, "pending, approved, disabled]")


def test_legacy_counts(cli, api):
    counts = {"managed_instance_count": 12, "legacy_vm_count": 3}
    api.add("LegacyCnSummary", server_uuid=ID, hostname="cn1", state="approved", **counts)
    assert cli("legacy cns").lines == [
        "SHORTID   HOSTNAME  STATE     MANAGED  LEGACY  SEEN",
        "3f2a9c1e  cn1       approved       12       3  -",
    ]


def test_show(cli, api, cn):
    api.update(cn, claim_code="K7Q-4MX", last_setup_error="no disks", sysinfo={"b": [1], "a": "x"})
    api.add("CnTraitsView", server_uuid=ID, traits={"pool": ["vm", "sandbox"]}, labels={"a": "1"})
    seed = {"image_id": IMAGE, "state": "missing", "reason": "no\nspace"}
    api.reply("fleet_capacity_view", {"hosts": [{}, {"server_uuid": ID, "gateway_image": seed}]})

    assert cli("cn show 3f2a").lines[8:] == [
        "setup_progress         -",
        "setup_error            no disks",
        "claim_code             K7Q-4MX",
        "claim_code_expires_at  -",
        "gateway_image          missing (77aa00bb): no space",
        "traits                 pool=[vm,sandbox]",
        "labels                 a=1",
        "sysinfo",
        *["  {", '    "a": "x",', '    "b": [', "      1", "    ]", "  }"],
    ]
    assert cli("cn show cn1 -j").json == cn

    api.fail("fleet_capacity_view", 503)
    assert "gateway_image" not in cli("cn show cn1").ok().out


def test_approve(cli, api, cn):
    api.update(cn, state="pending", claim_code="K7Q-4MX")
    lines = cli("cn approve k7q4mx").lines
    assert lines == [f"Approved CN {ID}; bound api key id {cn['bound_api_key_id']}"]
    assert api.call("cn_approval_create").json == {"code": "k7q4mx"}


def test_disable_reads_the_node_back_only_after_the_change(cli, api, cn):
    run = cli("cn disable cn1 -n -j")
    assert "disable CN cn1 (3f2a9c1e), currently approved; no new instances place there" in run.err
    assert run.json["command"] == "cn disable" and not api.changes()

    assert '"state": "disabled"' in cli("cn disable cn1 -y -j").ok().out
    assert cli("cn disable cn1 -y").ok().out == ""


@pytest.mark.parametrize(
    "flags, body, said",
    [
        ("--password-stdin", {"password": " pass word "}, "Set"),
        ("--hash '$6$salt$hash'", {"password_hash": "$6$salt$hash"}, "Set"),
        ("--clear", {}, "Cleared"),
    ],
)
def test_root_password(cli, api, cn, flags, body, said):
    run = cli(f"cn root-password cn1 {flags}", stdin=" pass word \r\n").ok()
    assert run.out.startswith(f"{said} root password for CN {ID}")
    assert api.call("cn_root_password_update").json == body


def test_a_root_password_typed_at_the_terminal_is_not_echoed(cli, api, cn):
    terminal = cli.pty(f"cn root-password {cn.key}")
    terminal.expect("Password: ").secret("open sesame")
    terminal.wait().ok()
    assert api.call("cn_root_password_update").json == {"password": "open sesame"}
    assert "sesame" not in terminal.text


def test_trait_edits_keep_the_rest(cli, api, cn):
    api.add("CnTraitsView", server_uuid=ID, traits={"gpu": "a100", "ssd": True})
    assert cli("cn traits set cn1 gpu=h100 pool=[vm,sandbox]", 'kind="true"').lines == [
        f"server_uuid: {ID}",
        'traits:      gpu=h100 kind="true" pool=[vm,sandbox] ssd=true',
        "labels:      (none)",
    ]
    cli("cn traits unset cn1 gpu kind absent").ok()
    assert cli("cn traits show cn1 -j").json["traits"] == {"pool": ["vm", "sandbox"], "ssd": True}


def test_label_edits_keep_the_rest(cli, api, cn):
    api.add("CnTraitsView", server_uuid=ID, labels={"rack": "r1", "row": "a"})
    assert cli("cn label set cn1 --role edge").lines == [f"Set CN {ID} role to edge"]
    assert not api.calls("cn_label_update")

    assert cli("cn label set cn1 --role both rack=r2 q=a=b").lines[1:] == [
        "traits:      (none)",
        "labels:      q=a=b rack=r2 row=a",
    ]
    assert cn["role"] == "both"
    assert cli("cn label unset cn1 q row -j").json["labels"] == {"rack": "r2"}


@pytest.mark.parametrize(
    "line, body, shown",
    [
        (
            "reservoir set cn1 --enabled false --percent 0.125",
            {"reservoir_enabled": False, "reservoir_percent": 0.125},
            "enabled: false|percent: 0.12|effective: enabled=false percent=0.12",
        ),
        (
            "reservoir clear cn1",
            {},
            "enabled: (inherit)|percent: (inherit)|effective: enabled=true percent=0.80",
        ),
        (
            "sandbox set cn1 --enabled true --max 4 --reservoir-percent 0.3",
            {"enabled": True, "max_per_node": 4, "reservoir_percent": 0.3},
            "enabled: true|max: 4|reservoir percent: 0.30|"
            "effective: enabled=true max=4 reservoir_percent=0.30",
        ),
        (
            "sandbox clear cn1",
            {},
            "enabled: (inherit)|max: (inherit)|reservoir percent: (inherit)|"
            "effective: enabled=false max=10 reservoir_percent=0.10",
        ),
    ],
)
def test_overrides(cli, api, cn, line, body, shown):
    kind = line.split()[0]
    run = cli(f"cn {line}")
    assert run.lines == [f"CN {ID} {kind} override:", *(f"  {text}" for text in shown.split("|"))]
    assert api.call(f"cn_{kind}_update").json == body
    assert (f"cn exec {ID} -- svcadm restart corvelagent" in run.err) == (kind == "sandbox")


def test_dorvablock_role(cli, api, cn):
    run = cli("cn dorvablock set cn1 --role compute -j")
    assert run.json == {"role": "compute", "server_uuid": ID}
    assert run.err == "Restart site/dorvablock-engine on the CN now.\n"
    assert cli("cn dorvablock show cn1").lines == [f"CN {ID} DorvaBlock role: compute"]


def test_auto_approve_window(cli, api):
    assert cli("cn auto-approve status").lines == ["No window open."]
    assert cli("cn auto-approve status -j").json is None

    opened = cli("cn auto-approve open --duration-secs 60 --count 0").lines
    assert api.call("cn_auto_approve_create").json == {"count": 0, "duration_secs": 60}
    assert opened[0] == "Auto-approve window opened:" and opened[1].endswith("+00:00")
    assert opened[3:] == ["  remaining_count: 0", "  opened_by:       operator"]
    assert cli("cn auto-approve status").lines == ["Auto-approve window:", *opened[1:]]
    assert api.calls("cn_auto_approve_view")[0].headers["api-version"] == "2026111700.0.0"

    assert cli("cn auto-approve close").lines == ["Auto-approve window closed."]
    assert not api.all("AutoApproveWindow")


def test_auto_approve_status_failures(cli, api):
    api.raw("cn_auto_approve_view", "not yours", status=403)
    cli("cn auto-approve status").fails(1, "get auto-approve window: 403 Forbidden: not yours")
    api.raw("cn_auto_approve_view", "<html>\n", status=200)
    cli("cn auto-approve status").fails(1, r'window response (body="<html>\n")')
    api.hang("cn_auto_approve_view")
    cli("cn auto-approve status --timeout 1").fails(1, f"GET {api.url}/v1/system/hardware/")


def test_setup_plan(cli, api, cn):
    disks = [{"name": "c1\x1b[2J", "size_gb": 960}]
    announced = {"disks": disks, "supported_layouts": ["single", "mirror"]}
    roles = {"storage_disks": ["c1", "c2"], "cache_disks": ["c3"]}
    pool = {"layout": "mirror", "width": 2, "spares": 0, **roles}
    api.replies("cn_setup_layout_proposal_view", {**announced, "proposal": pool}, announced)

    assert cli("cn setup plan cn1").lines == [
        f"Announced disks for CN {ID}:",
        "  c1?[2J                        960 GB",
        "Proposed layout: mirror (width 2, spares 0) — advisory; "
        "approve confirms an explicit choice",
        "  storage: c1, c2",
        "  cache:   c3",
        "Supported layouts: single, mirror",
        f"Confirm with: corveladm cn setup approve {ID} --layout <layout>",
    ]
    assert cli("cn setup plan cn1").lines[2] == "No proposal: no usable storage disk announced"


@pytest.mark.parametrize(
    "flags, body",
    [
        ("", {"disk_cache": True}),
        (
            "--no-cache --width 4 --spares 0 --exclude b,c --exclude a --compress zstd",
            {"disk_cache": False, "disk_width": 4, "disk_spares": 0, "disk_exclude": ["b,c", "a"],
             "disk_compress": "zstd"},
        ),
        ("--hostname 'cn\x07'", {"disk_cache": True, "hostname": "cn\x07"}),
    ],
)
def test_setup_approve(cli, api, cn, flags, body):
    cn["hostname"] = "cn\n"
    (line,) = cli(f"cn setup approve 3f2a --layout raidz2 {flags}").lines
    assert line.startswith(f"Approved setup for CN {ID} (cn?); layout raidz2 — watch with:")
    assert api.call("cn_setup_approve").json == {"disk_layout": "raidz2", **body}


@pytest.mark.parametrize(
    "line, code, text",
    [
        ("reservoir set cn1 --percent nan", 2, "must be a finite number"),
        ("reservoir set cn1 --percent 1e99", 2, "must be a finite number"),
        ("sandbox set cn1 --reservoir-percent inf", 2, "must be a finite number"),
        ("root-password cn1 --hash ''", 1, "empty hash; use --clear"),
        ("root-password cn1 --password-stdin", 1, "empty password; use --clear"),
        ("root-password cn1 --hash x --clear", 2, "cannot be used with"),
        ("label set cn1", 2, "required"),
        ("label set cn1 --role edge a=1 b=", 1, "b=: expected key=value"),
        ("traits set cn1 a=1 oops", 1, "oops: expected key=value"),
        ("boot policy set", 1, "nothing to change"),
    ],
)
def test_bad_input_sends_nothing(cli, api, cn, line, code, text):
    cli(f"cn {line}", stdin="\n").fails(code, text)
    assert not api.calls()


def test_bad_output_flags_change_nothing(cli, api, cn):
    for line in (
        "cn approve K7Q-4MX",
        "cn disable cn1 -y",
        "cn root-password cn1 --clear",
        "cn label set cn1 --role edge",
        "cn label unset cn1 a",
        "cn traits unset cn1 a",
        "cn reservoir clear cn1",
        "cn sandbox clear cn1",
        "cn dorvablock set cn1 --role compute",
        "cn auto-approve open --duration-secs 1",
        "cn setup approve cn1 --layout single",
        "cn boot assign 02:00:00:00:00:01 --pi 1",
        "cn boot policy set --auto-enroll false",
        "cn boot converge",
        "pi stage --platform-url http://mirror/p.tgz --stamp 20260622T191148Z",
    ):
        cli(f"{line} -j -H").fails(2, "-H omits the table header")
    assert not api.changes()
