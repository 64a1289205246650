"""`storage cluster bootstrap`: the image store brought into service, and left as it is."""

import datetime
import json
from unittest import mock
from urllib.parse import parse_qsl, urlencode

import botocore.auth
import botocore.awsrequest
import botocore.credentials
import pytest

from standins import Reply

SPEC = {
    "name": "east",
    "admin_endpoint": "http://10.0.0.5:9100",
    "admin_token": "adm1n-t0ken",
    "region": "dc-1",
    "bucket": "corvel-images",
    "access_key_id": "AK+1",
    "secret_access_key": "se/cret",
}


@pytest.fixture
def s3(standin):
    store = standin()
    store.route("DELETE", "/{bucket}/", Reply(b"", 204), op="delete")
    store.route("PUT", "/{bucket}/", Reply(b"", 200), op="put")
    return store


@pytest.fixture
def spec(cli, s3):
    document = {**SPEC, "s3_endpoint": s3.url}
    cli.file("spec.json", document)
    return document


def signature_is_valid(call, spec):
    """Signs the request again with botocore, at the time that the request says."""
    query = dict(parse_qsl(call.target.split("?", 1)[1], keep_blank_values=True))
    stamp = datetime.datetime.strptime(query["X-Amz-Date"], "%Y%m%dT%H%M%SZ")
    unsigned = {k: v for k, v in query.items() if not k.startswith("X-Amz-")}
    host = call.headers["Host"]
    request = botocore.awsrequest.AWSRequest(
        method=call.method, url=f"http://{host}{call.path}?{urlencode(unsigned)}",
        headers={"Host": host})

    class Frozen(datetime.datetime):
        @classmethod
        def utcnow(cls):
            return stamp

    credentials = botocore.credentials.Credentials(spec["access_key_id"], spec["secret_access_key"])
    signer = botocore.auth.S3SigV4QueryAuth(credentials, "s3", spec["region"],
                                            expires=int(query["X-Amz-Expires"]))
    with mock.patch("botocore.auth.datetime.datetime", Frozen):
        signer.add_auth(request)
    expected = dict(parse_qsl(request.url.split("?", 1)[1]))["X-Amz-Signature"]
    return expected == query["X-Amz-Signature"]


def test_a_second_run_changes_nothing_but_grants_read_again(cli, api, s3, spec):
    run = cli("storage cluster bootstrap --spec spec.json").ok()
    cluster = api.one("StorageClusterView", name="east")
    assert run.lines == [f"storage bootstrap converged: east (id {cluster['id']}); registered; "
                         "bucket created; image store configured"]
    assert api.call("storage_cluster_create").json == {
        "admin_token": "adm1n-t0ken", "default_region": "dc-1",
        "endpoint": "http://10.0.0.5:9100", "name": "east", "s3_endpoint": s3.url,
        "surface": "s3"}
    assert api.call("storage_cluster_bucket_create").json == {"name": "corvel-images"}
    assert api.call("image_object_store_update").json == {
        "access_key_id": "AK+1", "bucket": "corvel-images", "endpoint": s3.url, "region": "dc-1",
        "secret_access_key": "se/cret"}
    assert "adm1n" not in run.out + run.err and "se/cret" not in run.out + run.err

    api.forget_calls()
    s3.forget_calls()
    again = cli("storage cluster bootstrap --spec spec.json -j").json
    assert list(again) == ["bucket_created", "cluster_id", "cluster_name", "cluster_registered",
                           "image_object_store_updated"]
    assert again == {"bucket_created": False, "cluster_id": cluster["id"],
                     "cluster_name": "east", "cluster_registered": False,
                     "image_object_store_updated": False}
    assert [c.op for c in api.changes()] == ["storage_cluster_health_probe"]

    delete, put = s3.calls()
    assert (delete.method, delete.path, put.method, put.path) == (
        "DELETE", "/corvel-images/", "PUT", "/corvel-images/")
    assert "publicAccessBlock" in delete.query and "policy" in put.query
    assert json.loads(put.body) == {
        "Version": "2012-10-17",
        "Statement": [{"Sid": "PublicRead", "Effect": "Allow", "Principal": "*",
                       "Action": "s3:GetObject", "Resource": "arn:aws:s3:::corvel-images/*"}]}
    assert signature_is_valid(delete, spec) and signature_is_valid(put, spec)
    assert not signature_is_valid(put, {**spec, "secret_access_key": "other"})


@pytest.mark.parametrize("registered", [
    {"surface": "fs"},
    {"endpoint": "http://10.0.0.5:9100/"},
    {"s3_endpoint": None},
])
def test_a_disagreeing_registration_is_left_alone(cli, api, spec, registered):
    fields = {"endpoint": spec["admin_endpoint"], "s3_endpoint": spec["s3_endpoint"], **registered}
    api.add("StorageClusterView", name="east",
            **{k: v for k, v in fields.items() if v is not None})
    cli("storage cluster bootstrap --spec spec.json").fails(
        1, "storage cluster east conflicts with the bootstrap spec; inspect the existing "
        "registration before retrying")
    assert not api.changes()


def test_an_unhealthy_cluster_or_another_image_store_stops_the_run(cli, api, s3, spec):
    api.reply("storage_cluster_health_probe", {"name": "east", "status": "degraded"}, times=1)
    cli("storage cluster bootstrap --spec spec.json").fails(
        1, "storage cluster east is degraded; refusing to configure its image store")
    assert not s3.calls()

    api.state.image_object_store = {"configured": True, "endpoint": spec["s3_endpoint"],
                                    "bucket": "corvel-images", "access_key_id": "AK+1"}
    cli("storage cluster bootstrap --spec spec.json").fails(
        1, "the existing image object store differs from the bootstrap spec; rotate it "
        "explicitly instead of overwriting it")
    assert not api.calls("image_object_store_update")

    api.state.image_object_store["region"] = "dc-1"
    assert cli("storage cluster bootstrap --spec spec.json").lines[0].endswith(
        "; registration exists; bucket exists; image store exists")


@pytest.mark.parametrize("change, message", [
    ({"region": "   "}, "storage bootstrap spec field region must not be empty"),
    ({"name": "", "bucket": ""}, "storage bootstrap spec field name must not be empty"),
    ({"display_name": "x"}, "unknown field `display_name`"),
    ({"resolve_pin": ["s3.local", "not-an-ip"]}, "parse storage bootstrap spec spec.json"),
    ({"resolve_pin": ["s3.local"]}, "parse storage bootstrap spec spec.json"),
    ({"admin_token": None}, "missing field `admin_token`"),
])
def test_a_faulty_document_is_refused_before_any_request(cli, api, spec, change, message):
    document = {k: v for k, v in {**spec, **change}.items() if v is not None}
    cli.file("spec.json", document)
    cli("storage cluster bootstrap --spec spec.json").fails(1, message)
    assert not api.calls()


def test_a_pin_and_a_null_pin_are_accepted(cli, api, spec):
    cli.file("spec.json", {**spec, "resolve_pin": None, "anchors_pem": ""})
    cli("storage cluster bootstrap --spec spec.json").ok()
    cli.file("spec.json", {**spec, "resolve_pin": ["elsewhere.example", "127.0.0.1"]})
    cli("storage cluster bootstrap --spec spec.json").ok()
    cli("storage cluster bootstrap --spec missing.json").fails(
        1, "read storage bootstrap spec missing.json")
