"""The portal and notification zones, whose specification the command assembles itself."""

import pytest

IMAGE = "00000000-0000-4000-8000-000000000001"
NETWORK = f"--image {IMAGE} --control-ip 10.0.0.5 --netmask 255.255.255.0 --gateway 10.0.0.1"
SHARED = f"--target-cn cn-a {NETWORK} --fdb-peers 10.0.0.3,10.0.0.4 --fdb-secret-file fdb"
NOTIFYD = (
    f"infra notifyd provision {SHARED} --domain dc.example --corveld-url https://corveld.dc"
    " --envelope-from ops@dc.example --api-key-file key --producer-token-file token --no-wait"
)
PORTAL = (
    f"infra portal provision {SHARED} --domain dc.example --corveld-url https://corveld.dc"
    " --realm r1 --client-secret-file client --no-wait"
)


def script(service, manifest):
    return f"#!/bin/sh\nset -e\nsvccfg import {manifest}\nsvcadm enable -s site/{service}\n"


@pytest.fixture(autouse=True)
def scene(cli, api):
    api.add("CnView", hostname="cn-a")
    api.reply("certificate_bootstrap_token_create", {"token": "tok-1"}, status=201)
    for name, text in (("fdb", " fdb-secret\n"), ("key", "key-1\n"), ("token", "prod-1"),
                       ("client", "client-1\n")):
        cli.file(name, text)


def sent_metadata(api):
    return api.call("infra_zone_provision_create").json["spec"]["customer_metadata"]


def test_notifyd_metadata(cli, api):
    cli(f"{NOTIFYD} --mailgun-domain mg.dc.example --mailgun-region europe --sandbox").ok()
    metadata = sent_metadata(api)
    assert metadata.pop("user-script").startswith(
        script("corvel-notifyd", "/opt/corvel/notifyd/smf/corvel-notifyd.xml"))
    assert metadata == {
        "corvel:fdb_cluster_secret": "fdb-secret",
        "corvel:fdb_cluster_peers": "10.0.0.3,10.0.0.4",
        "corvel:notifyd_bind_port": "8092",
        "corvel:notifyd_envelope_from": "ops@dc.example",
        "corvel:notifyd_envelope_from_name": "Corvel Cloud",
        "corvel:notifyd_api_key": "key-1",
        "corvel:notifyd_producer_id": "corveld",
        "corvel:notifyd_producer_token": "prod-1",
        "corvel:notifyd_delivery_mode": "mailgun",
        "corvel:notifyd_mailgun_domain": "mg.dc.example",
        "corvel:notifyd_mailgun_region": "europe",
        "corvel:notifyd_sandbox": "1",
        "corvel:certs_token": "tok-1",
        "corvel:certs_fetch_urls": "https://corveld.dc",
        "corvel:certs_zone": "dc.example",
        "corvel:certs_restart_fmris": "svc:/site/corvel-notifyd:default",
    }
    spec = api.call("infra_zone_provision_create").json["spec"]
    assert (spec["kind"], spec["ram_mb"], spec["quota_gb"], spec["cpu_cap"]) == (
        "notifyd", 1024, 10, 200)
    token = api.call("certificate_bootstrap_token_create").json
    assert token == {"zone": "dc.example", "description": "corvel-notifyd0",
                     "zone_uuid": spec["zone_uuid"]}


def test_notifyd_inputs_are_checked_first(cli, api):
    cli(NOTIFYD).fails(1, "--mailgun-domain is required for mailgun")
    cli.file("token", " \n")
    cli(f"{NOTIFYD} --provider sendgrid").fails(1, "producer token file token is empty")
    (cli.home / "key").unlink()
    cli(f"{NOTIFYD} --provider sendgrid").fails(1, "read provider API key key")
    cli(f"{NOTIFYD} --provider sendgrid --acme-staging").fails(2, "--acme-staging")
    assert api.calls() == []


def test_portal_metadata(cli, api):
    cli(f"{PORTAL} --public-silo-id s1 --allow-insecure").ok()
    metadata = sent_metadata(api)
    assert metadata.pop("user-script").startswith(
        script("corvel-portal", "/opt/corvel/corvel-portal/smf/corvel-portal.xml"))
    assert metadata == {
        "corvel:fdb_cluster_secret": "fdb-secret",
        "corvel:fdb_cluster_peers": "10.0.0.3,10.0.0.4",
        "corvel:portal_bind_host": "0.0.0.0",
        "corvel:portal_port": "8088",
        "corvel:corveld_url": "https://corveld.dc",
        "corvel:portal_duzazadov_base_url": "https://auth.dc.example",
        "corvel:duzazadov_issuer_url": "https://auth.dc.example",
        "corvel:portal_client_id": "corvel-portal",
        "corvel:duzazadov_portal_client_secret": "client-1",
        "corvel:portal_realm": "r1",
        "corvel:portal_public_url": "https://portal.dc.example",
        "corvel:portal_public_silo_id": "s1",
        "corvel:portal_allow_insecure": "1",
        "corvel:portal_tls_bind_address": "0.0.0.0:443",
        "corvel:certs_token": "tok-1",
        "corvel:certs_fetch_urls": "https://corveld.dc",
        "corvel:certs_zone": "dc.example",
    }


def test_portal_external_nic_takes_the_default_route(cli, api):
    cli(f"{PORTAL} --no-tls --external-ip 192.0.2.5 --external-netmask 255.255.255.0"
        " --external-gateway 192.0.2.1").ok()
    spec = api.call("infra_zone_provision_create").json["spec"]
    control, external = spec["nics"]
    assert (control["interface"], control.get("gateway"), control["primary"]) == ("net0", None, False)
    assert (external["interface"], external["nic_tag"], external["gateway"], external["primary"]) == (
        "net1", "external", "192.0.2.1", True)
    assert "corvel:portal_tls_bind_address" not in spec["customer_metadata"]
    assert api.calls("certificate_bootstrap_token_create") == []
    cli(f"{PORTAL} --external-ip 192.0.2.5").fails(2)


def test_portal_reads_both_secrets_before_judging_them(cli, api):
    cli.file("client", "\n")
    (cli.home / "fdb").unlink()
    cli(PORTAL).fails(1, "read fdb cluster secret fdb")
    cli.file("fdb", "fdb-secret")
    cli(PORTAL).fails(1, "portal client secret file client is empty")


@pytest.mark.parametrize("command, alias", [(PORTAL, "corvel-portal0"),
                                            (NOTIFYD + " --provider sendgrid", "corvel-notifyd0")])
def test_a_registered_alias_mints_no_token(cli, api, command, alias):
    cn = api.one("CnView", hostname="cn-a")
    kind = alias.removeprefix("corvel-").removesuffix("0")
    zone = api.add("InfraZone", alias=alias, kind=kind, state="active",
                   host_cn_uuid=cn["server_uuid"])
    assert cli(command).out == (
        f"infra zone {alias} ({zone['id']}) is already Active on {cn['server_uuid']}; no changes\n")
    assert api.calls("certificate_bootstrap_token_create") == []
    assert api.calls("infra_zone_provision_create") == []
