"""Fleet-wide questions: what a uuid or an address names, and how much the silos use."""

import pytest

from standins import new_id


def test_a_uuid_is_tried_as_image_node_and_instance(cli, api):
    api.page_size = 1
    id = new_id()
    api.add("Image", id=id, name="base", version="7")
    api.add("Instance", name="itself", id=id)
    api.add("Instance", name="hosted", host_cn_uuid=id)
    api.add("Instance", name="runs", image_id=id)
    api.add("Instance", name="both", image_id=id, host_cn_uuid=id)
    api.add("Instance", name="unrelated")

    found = cli("find -j", id.upper()).json
    assert [each["name"] for each in found["instances"]] == ["runs", "both", "hosted", "itself"]
    assert not api.calls("system_image_list")
    assert {row["NAME"]: row["IMG"] for row in cli("find", id).rows}["runs"] == "base@7"
    assert cli("find -j", new_id()).json == {"instances": [], "nics": []}


@pytest.mark.parametrize(
    "op, context",
    [
        ("system_instance_list", "GET /v1/system/instances?image="),
        ("instance_view", "GET /v1/instances/{instance_id}"),
    ],
)
def test_a_failed_lookup_is_not_an_empty_result(cli, api, op, context):
    api.fail(op, 500)
    assert cli("find", new_id()).fails(1, context).out == ""


def test_an_address_finds_its_nics(cli, api):
    api.add("Nic", name="wanted", primary_ipv4="10.0.0.5")
    api.add("Nic", name="other", primary_ipv4="10.0.0.6")

    assert cli("find 10.0.0.5 --kind instance").column("NAME") == ["wanted"]
    cli("find 10.0.0.5/24").fails(1, 'cannot look up "10.0.0.5/24": search by name or MAC')
    assert api.call("system_nic_list").query == {"ip": "10.0.0.5"}


def test_an_address_held_by_several_nics_shows_every_page(cli, api):
    api.page_size = 1
    for name in ("a", "b", "c"):
        api.add("Nic", name=name, primary_ipv4="10.0.0.5")
    assert [nic["name"] for nic in cli("find -j 10.0.0.5").json["nics"]] == ["a", "b", "c"]

    api.fail("system_nic_list", 500, skip=2)
    assert cli("find 10.0.0.5").fails(1, "/v1/system/networking/nics?ip=").out == ""


def test_utilization(cli, api):
    id = api.add("Silo", name="public")["id"]
    assert cli("system utilization").lines == ["Utilization (silos: 1):", f"  {id}  public"]

    api.fail("system_utilization_silo_list", 503)
    cli("system utilization").fails(1, "does not account for it yet. The cluster is not at fault.")
    api.raw("system_utilization_silo_list", "<html>", status=200)
    cli("system utilization").fails(1, "GET /v1/system/utilization/silos")
