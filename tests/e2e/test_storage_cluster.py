"""`storage cluster`: registration, listing, probes and the settings of a cluster."""

import pytest


@pytest.fixture
def cluster(api):
    return api.add("StorageClusterView", name="east", endpoint="http://10.0.0.5:9100")


def test_add_sends_the_token_and_prints_the_reply(cli, api):
    run = cli("storage cluster add --name east --cluster-endpoint http://s:9100 --admin-token-stdin",
              stdin="  tok3n \n")
    call = api.call("storage_cluster_create")
    assert call.json == {"admin_token": "tok3n", "default_region": "us-east-1",
                         "endpoint": "http://s:9100", "name": "east", "surface": "s3"}
    created = api.one("StorageClusterView", name="east")
    assert run.lines == [f"Registered storage cluster east (id {created['id']}) at http://s:9100"]
    assert "tok3n" not in run.out + run.err

    cli("storage cluster add --name w --cluster-endpoint x").fails(
        1, "admin token required: pass --admin-token or --admin-token-stdin")
    cli("storage cluster add --name w --cluster-endpoint x --admin-token t -j -H").fails(2)
    cli("storage cluster add --name w --cluster-endpoint x --admin-token t --admin-token-stdin") \
        .fails(2)
    assert len(api.changes()) == 1


def test_list_and_show_resolve_by_name_and_prefix(cli, api, cluster):
    api.add("StorageClusterView", name="west")
    assert cli("storage cluster ls").column("NAME") == ["east", "west"]
    cli("storage cluster list --sort nope").fails(2, "unknown sort column \"nope\"")
    assert cli("storage cluster show east").fields["endpoint"] == "http://10.0.0.5:9100"
    assert cli("storage cluster show", cluster["id"][:8], "-j").json["name"] == "east"
    cli("storage cluster show north").fails(3)


def test_delete_asks_before_it_acts(cli, api, cluster):
    assert cli("storage cluster delete east").code == 2
    assert not api.changes()
    cli("storage cluster rm east --yes").ok()
    assert api.call("storage_cluster_delete").path == f"/v1/storage/clusters/{cluster['id']}"


def test_health_prints_the_observation_scrubbed(cli, api, cluster):
    api.reply("storage_cluster_health_probe",
              {**cluster, "name": "ea\x1bst", "status": "degraded",
               "last_observed_at": "2026-01-02T03:04:05.250Z"})
    assert cli("storage cluster health east").lines == [
        "Probe complete: ea?st → degraded (observed 2026-01-02T03:04:05.250+00:00)"]
    api.reply("storage_cluster_health_probe", {**cluster, "status": "healthy"})
    assert cli("storage cluster health east").lines == [
        "Probe complete: east → healthy (observed (no timestamp))"]


def test_set_replication_reports_the_transition(cli, api, cluster):
    api.reply("storage_cluster_replication_update",
              {"members_updated": 3, "previous_factor": 1, "replication_factor": 3,
               "writes_fenced": False})
    assert cli("storage cluster set-replication east 3").lines == [
        "storage cluster east: RF 1 -> 3 across 3 members; writes reopened",
        "wait for dorvas3_replication_underreplicated_gauge to reach 0 on a subsequent repair "
        "pass before testing member loss",
    ]
    assert api.call("storage_cluster_replication_update").json == {"factor": 3}
    api.forget_calls()
    cli("storage cluster set-replication east 3 -j -H").fails(2)
    assert not api.changes()


def test_presigner_is_set_and_cleared(cli, api, cluster):
    api.reply("storage_cluster_presigner_update",
              {**cluster, "presigner_access_key_id": "AK\x07IA", "s3_endpoint": "http://s3"})
    run = cli("storage cluster set-presigner east --access-key-id AKIA --s3-endpoint http://s3 "
              "--secret-access-key-stdin", stdin="sekrit\n")
    assert run.lines == [f"Presigner configured for east (id {cluster['id']})",
                         "  access_key_id:  AK?IA", "  s3_endpoint:    http://s3"]
    assert api.call("storage_cluster_presigner_update").json == {
        "access_key_id": "AKIA", "s3_endpoint": "http://s3", "secret_access_key": "sekrit"}
    assert "sekrit" not in run.out + run.err

    api.forget_calls()
    cli("storage cluster set-presigner east --access-key-id AKIA").fails(
        1, "secret access key required: pass --secret-access-key or --secret-access-key-stdin")
    cli("storage cluster set-presigner east --access-key-id AKIA --secret-access-key s -j -H") \
        .fails(2)
    assert not api.changes()

    assert cli("storage cluster clear-presigner east").lines == [
        f"Presigner cleared for storage cluster {cluster['id']}"]
    assert api.call("storage_cluster_presigner_update").body == \
        b'{"access_key_id":"","secret_access_key":""}'


def test_public_s3_endpoint_line_follows_the_reply(cli, api, cluster):
    api.reply("storage_cluster_public_s3_endpoint_update",
              {**cluster, "public_s3_endpoint": "https://s3.example"})
    assert cli("storage cluster set-public-s3-endpoint east https://s3.example").lines == [
        "Public S3 endpoint for east: https://s3.example"]
    assert api.call("storage_cluster_public_s3_endpoint_update").json == {
        "public_s3_endpoint": "https://s3.example"}

    api.forget_calls()
    api.reply("storage_cluster_public_s3_endpoint_update", {**cluster})
    assert cli("storage cluster clear-public-s3-endpoint east").lines == [
        "Public S3 endpoint cleared for east"]
    assert api.call("storage_cluster_public_s3_endpoint_update").body == b"{}"
