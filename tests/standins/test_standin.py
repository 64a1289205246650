"""The stand-in itself: a lenient or wrong one would hide the faults of every command."""

import http.client
import json
import socket
import ssl
from urllib.parse import urlencode, urlsplit

import pytest

from standins import new_id
from standins.completion import complete
from standins.description import FORM, JSON
from standins.identity.sign_in import DEVICE_GRANT


def send(api, method, target, body=None, headers=None, connection=None):
    connection = connection or http.client.HTTPConnection(urlsplit(api.url).netloc)
    usual = {"authorization": f"Bearer {api.token}", **api.required_headers}
    if isinstance(body, str):
        usual["content-type"] = FORM
    elif body is not None:
        usual["content-type"], body = JSON, json.dumps(body)
    connection.request(method, target, body, {**usual, **(headers or {})})
    reply = connection.getresponse()
    data = reply.read()
    connection.close()
    return reply.status, json.loads(data) if reply.getheader("content-type") == JSON else None


def names(api, target):
    return [item["name"] for item in send(api, "GET", target)[1]["items"]]


@pytest.mark.parametrize("service", ["admin", "identity"])
def test_every_schema_completes_to_a_valid_value(standin, service):
    api = standin(service)
    for name in api.description.schemas:
        api.make(name)


@pytest.mark.parametrize("service", ["admin", "identity"])
def test_every_operation_answers_within_its_description(standin, service):
    api = standin(service)

    def sample(schema):
        value = complete(api.description, schema)
        return value if isinstance(value, str) else json.dumps(value)

    for op in api.description.operations.values():
        needed = [p for p in op.parameters if p.get("required")]
        path, query = (
            {p["name"]: sample(p["schema"]) for p in needed if p["in"] == place}
            for place in ("path", "query")
        )
        bodies = {media: complete(api.description, schema) for media, schema in op.bodies.items()}
        body = urlencode(bodies[FORM]) if FORM in bodies else bodies.get(JSON)

        status, _ = send(api, op.method, f"{op.path.format(**path)}?{urlencode(query)}", body)
        assert status in (op.status, 400, 401, 404), op.id
        assert api.calls()[-1].op == op.id


def test_a_resource_lives_and_dies(api):
    vpc = api.add("Vpc", name="web")
    create = f"/v1/subnets?vpc={vpc['id']}"

    status, subnet = send(api, "POST", create, {"name": "a"})
    assert (status, subnet["project_id"]) == (201, api.one("Project", name="default")["id"])
    assert send(api, "POST", create, {"name": "a"})[0] == 409
    assert send(api, "POST", f"/v1/subnets?vpc={new_id()}", {"name": "a"})[0] == 404
    assert send(api, "DELETE", f"/v1/vpcs/{vpc['id']}")[0] == 409

    assert send(api, "DELETE", f"/v1/subnets/{subnet['id']}") == (202, subnet)
    assert send(api, "DELETE", f"/v1/vpcs/{vpc['id']}") == (204, None)
    assert send(api, "GET", f"/v1/vpcs/{vpc['id']}")[0] == 404


def test_listings_filter_and_page(api):
    node = api.add("CnView")
    api.add("Instance", name="a", state="stopped")
    api.add("Instance", name="b", host_cn_uuid=node)
    silo = api.add("Silo")
    other = api.add("Instance", name="c", silo=silo)

    assert names(api, "/v1/instances?state=stopped") == ["a"]
    assert names(api, f"/v1/system/hardware/cns/{node.key}/instances") == ["b"]
    assert names(api, f"/v1/instances?silo={silo['id']}") == ["c"]
    assert names(api, f"/v1/instances?project={other['project_id']}") == ["c"]

    api.page_size = 2
    token = send(api, "GET", "/v1/instances")[1]["next_page"]
    assert send(api, "GET", f"/v1/instances?page_token={token}")[1] == {"items": [other]}


def test_a_singleton_remembers_for_its_owner_only(api):
    mine, other = (f"/v1/vpcs/{api.add('Vpc')['id']}/dhcp/pool" for _ in range(2))
    pool = api.make("NewDhcpPool", lease_seconds_default=77)
    send(api, "PUT", mine, pool)
    assert send(api, "GET", mine)[1]["lease_seconds_default"] == 77
    assert send(api, "GET", other)[1]["lease_seconds_default"] != 77


@pytest.mark.parametrize(
    "request_, complaint",
    [
        (("GET", "/v1/nothing"), "no route"),
        (("GET", "/v1/vpcs/web"), "not a valid uuid"),
        (("GET", "/v1/vpcs?limit=0"), "out of range"),
        (("GET", "/v1/vpcs?colour=red"), "unknown query parameter"),
        (("GET", "/v1/vpcs", None, {"api-version": "1"}), "api-version"),
        (("POST", "/v1/vpcs"), "expected a body"),
        (("POST", "/v1/vpcs", {}), "missing 'name'"),
        (("POST", "/v1/vpcs", {"name": "a", "colour": 1}), "unknown member"),
        (("GET", "/v1/health"), "body.status: expected string"),
    ],
)
def test_a_breach_of_the_description_is_noted(api, request_, complaint):
    api.reply("health_view", {"status": 7})
    send(api, *request_)
    assert complaint in api.violations.pop()


def test_refresh_tokens_work_once(api):
    login = {"username": "operator", "password": "correct horse"}
    assert send(api, "POST", "/v1/auth/login", {**login, "password": "no"})[0] == 401
    old = {"refresh_token": send(api, "POST", "/v1/auth/login", login)[1]["refresh_token"]}

    _, new = send(api, "POST", "/v1/auth/refresh", old)
    assert send(api, "POST", "/v1/auth/refresh", old)[0] == 401
    for token, status in ((new["access_token"], 200), ("forged", 401)):
        assert send(api, "GET", "/v1/me", headers={"authorization": f"Bearer {token}"})[0] == status


def test_a_device_grant_opens_the_control_plane(api, identity):
    issuer = urlsplit(identity.add("RealmView")["issuer_url"]).path

    def post(endpoint, **form):
        target = f"{issuer}/protocol/openid-connect/{endpoint}"
        return send(identity, "POST", target, urlencode({"client_id": "corveladm", **form}))[1]

    grant = {"grant_type": DEVICE_GRANT, "device_code": post("device_authorization")["device_code"]}
    identity.fail("token", 400, error="authorization_pending", times=1)
    assert post("token", **grant)["error"] == "authorization_pending"
    bearer = {"authorization": f"Bearer {post('token', **grant)['access_token']}"}
    assert send(api, "GET", "/v1/me", headers=bearer)[0] == 200
    assert post("token", **grant)["error"] == "invalid_grant"


def test_scripts_run_in_order_and_are_spent(api):
    create = ("POST", "/v1/system/silos", {"name": "a"})
    api.fail("silo_create", 503, times=1)
    api.drop("silo_create", times=1)
    api.drop("silo_create", after_effect=True, times=1)
    api.truncate("*", times=1)

    assert send(api, *create)[0] == 503
    for stored in (0, 1):
        with pytest.raises(http.client.RemoteDisconnected):
            send(api, *create)
        assert len(api.all("Silo")) == stored
    with pytest.raises(http.client.IncompleteRead):
        send(api, "GET", "/v1/system/silos")
    assert send(api, *create)[0] == 409


def test_it_listens_with_tls_and_on_a_unix_socket(api, tmp_path):
    trust = ssl.create_default_context(cafile=api.ca_file)
    secure = http.client.HTTPSConnection(urlsplit(api.https()).netloc, context=trust)
    local = http.client.HTTPConnection("localhost")
    local.sock = socket.socket(socket.AF_UNIX)
    local.sock.connect(str(api.unix(tmp_path / "s")))

    for connection in (secure, local):
        assert send(api, "GET", "/v1/health", connection=connection)[0] == 200
    assert api.connections == 2


@pytest.mark.parametrize("end, outcome", [("successful", "succeeded"), ("failed", "failed")])
def test_a_migration_runs_its_course(api, end, outcome):
    source, target = api.add("CnView"), api.add("CnView")
    instance = api.add("Instance", host_cn_uuid=source)
    api.state.migration_course = ["sync", end]

    _, begun = send(api, "POST", f"/v1/instances/{instance.key}/migrate", {})
    path = f"/v1/system/migrations/{begun['migration_id']}"
    assert [send(api, "GET", path)[1]["state"] for _ in range(3)] == ["sync", end, end]
    _, events = send(api, "GET", f"{path}/progress?after_seq=1")
    assert [event["state"] for event in events] == [end]
    assert send(api, "GET", f"/v1/system/operations/{begun['operation_id']}")[1]["state"] == outcome
    assert instance["host_cn_uuid"] == (target if end == "successful" else source).key


def test_an_announced_operation_can_be_followed(api):
    api.state.operation_course = ["running", "stuck"]
    _, begun = send(api, "POST", "/v1/system/fdb/grow", api.make("FdbGrowRequest"))
    path = f"/v1/system/operations/{begun['operation_id']}"
    assert [send(api, "GET", path)[1]["state"] for _ in range(3)] == ["running", "stuck", "stuck"]
    assert len(send(api, "GET", "/v1/system/operations")[1]["items"]) == 1


def test_an_instance_takes_its_disks_and_nics_with_it(api):
    subnet = api.add("Subnet")
    body = api.make("NewInstance", primary_subnet_id=subnet)
    _, created = send(api, "POST", f"/v1/instances?project={subnet['project_id']}", body)
    path = f"/v1/instances/{created['id']}"

    assert send(api, "POST", f"{path}/stop")[1]["state"] == {"state": "stopped"}
    assert (names(api, f"{path}/nics"), names(api, f"{path}/disks")) == (["primary"], ["boot"])
    send(api, "DELETE", path)
    assert api.all("Instance") + api.all("Nic") + api.all("DiskView") == []


def test_an_issuer_rename_keeps_the_old_name_for_its_grace(identity):
    realm = identity.add("RealmView")
    old = realm["issuer_url"]
    target = f"/v1/realms/{realm['id']}/issuer"
    status, renamed = send(identity, "POST", target, {"issuer_url": "https://new.example", "grace_secs": 60})
    assert status == 200 and renamed["issuer_url"] == f"https://new.example/realms/{realm['id']}"
    assert [a["issuer"] for a in renamed["issuer_aliases"]] == [old]
    _, back = send(identity, "POST", target, {"issuer_url": old.rsplit("/realms/", 1)[0], "grace_secs": 0})
    assert back["issuer_url"] == old and back["issuer_aliases"] == []
