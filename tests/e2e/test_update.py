"""`update`: the refusals that come before anything is asked, and the managed object-storage roll,
which the control plane carries out deployment by deployment while the command follows it."""

import gzip

import pytest

from standins.admin.channel import sign_with_channel_key
from standins.admin.settings import add_setting

OLD = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
NEW = "7d3e1f20-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
OTHER = "11111111-2222-4333-8444-555555555555"
CONTRACT = {"dorvad": {"version": 2, "min_read": 1}}


@pytest.fixture
def images(cli):
    """A folder of built images that holds the platform image NEW and its storage contract."""
    return platform_folder(cli, CONTRACT)


def platform_folder(cli, contract):
    tags = {"data_format_version": 1, **({"role_data_formats": contract} if contract else {})}
    cli.file("images/corvel-platform.json",
             {"name": "corvel-platform", "uuid": NEW, "version": "20260301", "tags": tags})
    cli.file("images/corvel-platform.zfs.gz", gzip.compress(b"root"))
    return cli.home / "images"


def deployment(api, name, state="active", image=OLD, candidate=None, phases=None, **fields):
    nodes = [{"node_id": n} for n in (1, 2, 3)]
    if candidate:
        phases = phases or ["converged", "failed", "pending"]
        fields["update"] = {
            "candidate": {"image_uuid": candidate, "data_format": {"min_read": 1, "version": 2}},
            "nodes": [{"node_id": n, "phase": p} for n, p in zip((1, 2, 3), phases)],
        }
    return api.add("DorvadDeploymentView", name=name, state=state, image_uuid=image, nodes=nodes,
                   **fields)


def update(cli, images, *words):
    return cli("update dorvad --image-dir", images, *words)


@pytest.mark.parametrize("line, message", [
    ("update agents --in-cluster", "agents update from the channel; --image-dir and --in-cluster "
                                   "do not apply to them"),
    ("update agents fdb --image-dir images", "agents update from the channel"),
    ("update fdb --cn node-1", "--cn and --hold apply to `corveladm update` and `corveladm update "
                               "agents`"),
    ("update --all --hold node-1", "--cn and --hold apply"),
    ("update corveld portal booter", "portal, booter update host-locally; run them separately "
                                     "from corveladm, corveld and agents"),
])
def test_refusals_come_before_any_request(cli, api, line, message):
    cli(line).fails(1, message)
    assert not api.calls()


def test_without_a_component_the_usage_comes_once_the_source_is_read(cli, api, images):
    cli("update --image-dir", cli.home / "nowhere").fails(1, "reading --image-dir")
    run = cli("update --image-dir", images).fails(2)
    assert "using local images from" in run.out
    assert run.err.splitlines() == [
        "corveladm update: error (Usage): usage: corveladm update [<component>...] | --all",
        "  components: corveladm corveld agents corvelagent vivevozavo fdb clickhouse booter "
        "dnsedge portal dorvad",
    ]


def test_the_roll_starts_each_pending_deployment_in_turn(cli, api, images):
    api.state.operation_course = ["running", "succeeded"]
    rolled = deployment(api, "east")
    resumed = deployment(api, "west", "update_failed", candidate=NEW)
    rerolled = deployment(api, "north", "update_failed", image=NEW, candidate=OTHER)
    deployment(api, "south", image=NEW)
    deployment(api, "gone", "destroyed")

    run = update(cli, images, "--yes").ok()
    started = api.calls("dorvad_deployment_update")
    assert [c.params["id"] for c in started] == [rolled["id"], resumed["id"], rerolled["id"]]
    assert all(c.json == {"data_format": {"min_read": 1, "version": 2}, "image_stamp": "20260301",
                          "image_uuid": NEW} for c in started)
    lines = run.lines
    assert lines[:5] == [
        "== corveladm update dorvad (apply; managed deployments) ==",
        f"  dorvad: managed deployment east will roll image {OLD} -> {NEW} in node order 1 -> 2 -> 3",
        f"  dorvad: managed deployment west will resume its failed update to image {NEW}",
        f"  dorvad: managed deployment north will abandon its failed update and re-roll all "
        f"members to image {NEW}",
        f"  dorvad: managed deployment south already on image {NEW}",
    ]
    progress = [line.split(" nodes=")[1] for line in lines if " nodes=" in line]
    assert progress == ["1=updating,2=pending,3=pending", "1=converged,2=updating,3=pending",
                        "1=updating,2=pending,3=pending"]
    assert f"  dorvad: deployment north is active on image {NEW}" in lines
    assert lines[-1] == "== done: managed Dorvad deployments updated =="
    assert {d["name"]: (d["state"], d["image_uuid"]) for d in api.all("DorvadDeploymentView")
            if d["name"] != "gone"} == {n: ("active", NEW) for n in ("east", "west", "north", "south")}


@pytest.mark.parametrize("flags, label", [("--check", "check"), ("--dry-run", "dry-run"),
                                          ("--check --dry-run", "check")])
def test_reports_plan_and_change_nothing(cli, api, images, flags, label):
    deployment(api, "east")
    deployment(api, "west", "update_failed", image=NEW, candidate=NEW)
    run = update(cli, images, *flags.split()).ok()
    assert run.lines[-1] == f"== {label}: 2 managed deployment update(s) available =="
    assert not api.changes()


def test_a_declined_question_sends_nothing(cli, api, images):
    deployment(api, "east")
    terminal = cli.pty("update dorvad --image-dir", images)
    terminal.expect("Apply the managed Dorvad rolling update above? Members are reprovisioned "
                    "one at a time.").line("n")
    terminal.expect("aborted; managed Dorvad was not changed.").wait().ok()
    assert not api.changes()


def test_nothing_pending_asks_nothing(cli, api, images):
    deployment(api, "east", image=NEW)
    assert update(cli, images).lines[-1] == "== done: all managed Dorvad deployments are current =="
    assert not api.changes()


@pytest.mark.parametrize("fields, message", [
    ({"state": "updating"}, "managed Dorvad deployment bad is in state updating on image "
                            f"{OLD}; expected active or a retryable update failure"),
    ({"state": "update_failed"}, f"managed Dorvad deployment bad is in state update_failed on "
                                 f"image {OLD}, but has no persisted update candidate"),
    ({"image": NEW, "replacement": {}}, "managed Dorvad deployment bad has a replacement in "
                                             "progress"),
])
def test_a_deployment_that_cannot_roll_stops_the_roll_before_its_plan(cli, api, images, fields,
                                                                       message):
    deployment(api, "east")
    deployment(api, "bad", **fields)
    run = update(cli, images, "--yes").fails(1, message)
    assert run.out == "== corveladm update dorvad (apply; managed deployments) ==\n"
    assert not api.changes()


def test_a_failed_update_stops_the_roll(cli, api, images):
    api.state.operation_course = ["failed"]
    deployment(api, "east")
    deployment(api, "west")
    run = update(cli, images, "--yes").fails(
        1, "managed Dorvad update operation failed before the deployment reached image " + NEW)
    operation = api.one("OperationDetail", kind="dorvad_update")["id"]
    assert f"managed Dorvad update operation {operation} failed; inspect with: corveladm " \
           f"operation show {operation}" in run.err
    assert api.call("dorvad_deployment_update").params["id"] == api.one(
        "DorvadDeploymentView", name="east")["id"]
    assert api.one("DorvadDeploymentView", name="east")["state"] == "update_failed"


def test_a_success_on_another_image_is_no_success(cli, api, images):
    deployment(api, "east")
    api.on("dorvad_deployment_view", lambda call: {**call.proceed(), "image_uuid": OTHER})
    update(cli, images, "--yes").fails(
        1, f"managed Dorvad update succeeded, but deployment is state active on image {OTHER}; "
           f"expected active on {NEW}")


@pytest.mark.parametrize("contract, message", [
    (None, "corvel-platform image has no signed role_data_formats.dorvad contract"),
    ({"other": {"version": 1, "min_read": 1}}, "has no signed role_data_formats.dorvad contract"),
])
def test_the_candidate_needs_the_signed_contract(cli, api, contract, message):
    deployment(api, "east")
    run = update(cli, platform_folder(cli, contract), "--yes").fails(1, message)
    assert run.out == "== corveladm update dorvad (apply; managed deployments) ==\n"
    assert not api.changes()


def platform_entry(channel_host):
    """A channel's entry for the platform image NEW, whose files `channel_host` serves."""
    image = channel_host.artifact("platform.zfs.gz", gzip.compress(b"root"))
    manifest = channel_host.artifact("platform.json", b"{}")
    return {"stamp": "20260301", "uuid": NEW, "manifest_url": manifest["url"],
            "content_url": image["url"], "sha256": image["sha256"],
            "size_bytes": image["size_bytes"], "data_format_version": 2,
            "data_format_min_read": 1, "role_data_formats": CONTRACT}


def image_source(entry):
    return {key: entry[key] for key in ("content_url", "manifest_url", "sha256", "size_bytes")}


def test_from_the_channel_the_candidate_says_where_the_image_is(cli, api, channel_host):
    entry = platform_entry(channel_host)
    url = channel_host.publish("edge", images={"corvel-platform": entry})
    deployment(api, "east")
    cli("update dorvad --yes --channel-url", url).ok()
    assert api.call("dorvad_deployment_update").json["image_source"] == image_source(entry)


def test_in_cluster_the_candidate_comes_from_the_copy_the_cluster_signed(cli, api, channel_host):
    # The cluster's copy of its channel lies in its image bucket, signed with the cluster's own
    # key; the publisher's manifest beside it is never read.
    entry = platform_entry(channel_host)
    api.reply("image_object_store_view", {"endpoint": channel_host.url + "/", "bucket": "images",
                                          "configured": True})
    add_setting(api, "channel.upstream_url", None)
    channel_host.publish("dc", images={"corvel-platform": entry})
    text = (channel_host.root / "channels/dc.json").read_bytes()
    copy = "images/channel/channels/dc.json"
    channel_host.put(copy, text, signed=False)
    (channel_host.root / f"{copy}.minisig").write_text(sign_with_channel_key(api, text))
    deployment(api, "east")

    run = cli("update dorvad --yes --in-cluster").ok()
    assert run.lines[0] == f"  using in-cluster channel {channel_host.url}/{copy}"
    assert api.call("dorvad_deployment_update").json["image_source"] == image_source(entry)
    assert api.one("DorvadDeploymentView", name="east")["image_uuid"] == NEW
    assert "/channels/dc.json" not in channel_host.requests
