"""A data center with one of everything, in which each command can succeed."""

import contextlib
import hashlib
import json
import tempfile
from pathlib import Path
from typing import NamedTuple

from harness.program import ROOT, Corveladm
from standins import Refusal, Reply, StandIn, timestamp
from standins.admin.images import add_upstream_image
from standins.admin.intent import commit_intent
from standins.admin.object_storage import add_workspace
from standins.admin.settings import add_setting
from standins.channel_host import TARGET, ChannelHost
from standins.identity.clients import add_client
from standins.identity.realms import add_silo_realm, add_system_realm

from .hints import READS

PASSWORD = "correct horse"
IMAGE_CONTENT = b"a gzipped zfs send stream"
ANSWERS, FACTS = (
    json.loads((ROOT / "examples/single-node" / name).read_text())
    for name in ("answers.json", "facts.json")
)


class NodeRun(NamedTuple):
    """What `ssh` was asked to run on a node."""

    words: str
    op = "ssh"
    method = "SSH"


class Scene(contextlib.ExitStack):
    """`names` holds what to type for a value name of the tree, such as VPC for `<VPC>`."""

    def __init__(self):
        super().__init__()
        self.api = self.enter_context(StandIn("admin"))
        self.identity = self.enter_context(StandIn("identity"))
        self.identity.tokens = self.api.tokens
        self.services = (self.api, self.identity)

        self.cli = Corveladm(Path(self.enter_context(tempfile.TemporaryDirectory())), self.api)
        self.callback(self.cli.close)
        self._node_log = self.cli.home / "ssh-runs"
        self.names = {"ENDPOINT": self.api.url}
        self.landmarks = {"default"}  # texts of replies by which commands find their way

        self._add_tenancy()
        self._add_nodes()
        self._add_networks()
        self._add_workloads()
        self._add_control_plane()
        self._add_channel()
        self._add_storage()
        self._add_identity()
        self._add_files()
        self._add_upstream()
        self.api.on("*", _despite_children, when=lambda call: call.method == "DELETE")

    def run(self, command, *flags, timeout=None, strictly=True):
        """Unless `strictly`, the program may send back what it was sent, even if that is unfit."""
        # Flags go in front, since the command's own words may end with `-- ...`.
        words, depth = command.words(self.names), len(command.path.split())
        # The global time-out goes before the command, which may have a --timeout of its own.
        limit = ["--timeout", str(timeout)] if timeout else []
        outcome = self.cli([*limit, *words[:depth], *flags, *words[depth:]], stdin=PASSWORD)
        violations = [line for service in self.services for line in service.violations]
        assert not (strictly and violations), f"{violations}\n{outcome}"
        return outcome

    def redirect(self, url):
        """Makes the program look for all services at `url`."""

        def moved(text):
            for service in (self.api.url, self.identity.url, self._upstream):
                text = text.replace(service, url)
            return text

        self.names = {name: moved(value) for name, value in self.names.items()}
        self.cli.config_path.write_text(moved(self.cli.config_path.read_text()))

    def calls(self):
        calls = [call for service in self.services for call in service.calls()]
        return sorted(calls, key=lambda call: call.time)

    def changes(self):
        """The requests that change something, and the commands run on nodes."""
        requests = [call for call in self.calls() if call.method != "GET" and call.op not in READS]
        runs = self._node_log.read_text().splitlines() if self._node_log.exists() else []
        return requests + [NodeRun(line) for line in runs]

    def _add(self, name, kind, /, **fields):
        record = self.api.add(kind, **fields)
        self.names[name] = str(record.key)
        return record

    def _add_tenancy(self):
        silo = self._add("SILO", "Silo", name="default")
        tenant = self._add("TENANT", "Tenant", silo=silo)
        self._add("PROJECT", "Project", tenant=tenant)
        self._add("PACKAGE", "Package", name="sample", silo=silo, active=True)
        self._add("API_KEY", "ApiKeyView")
        self._add("KEY", "SshKey", scope={"kind": "tenant", "tenant_id": tenant})

    def _add_nodes(self):
        node = self._add("CN", "CnView", admin_ip="10.0.0.11")
        self.api.add("CnView", state="pending", claim_code="K7Q-4MX")
        self.api.add("CnTraitsView", server_uuid=node.key, traits={"gpu": "a100"})
        networking = {"hostname": "old", "netmask": "255.255.255.0"}
        mac = self._add("MAC", "BootRecord", server_uuid=node.key, networking=networking).key
        self.api.add("DhcpLease", mac=mac)
        declared = {"member_macs": [mac], "lacp_mode": "active", "hostname": "new"}
        self.api.add("BootPolicy", declared_nodes=[declared])
        self.landmarks.add(mac)
        self.cli.tool("ssh", f'echo "$@" >> {self._node_log}')

    def _add_networks(self):
        vpc = self._add("VPC", "Vpc")
        table = self._add("ROUTE_TABLE", "RouteTable", vpc=vpc)
        self._add("SUBNET", "Subnet", vpc=vpc)
        self._add("ROUTE", "Route", route_table_id=table)
        self._add("RULE", "FirewallRuleView", vpc=vpc)
        self._add("NAT_GATEWAY", "NatGateway", vpc=vpc)
        self._add("FLOATING_IP", "FloatingIp")

    def _add_workloads(self):
        names = self.names
        sha256 = hashlib.sha256(IMAGE_CONTENT).hexdigest()
        content = {"size_bytes": len(IMAGE_CONTENT), "sha256": sha256}
        image = self._add("IMAGE", "Image", silo_id=names["SILO"], **content)
        names["SHA256"] = "5" * 64
        self.landmarks.add(content["sha256"])  # compared with the file that is uploaded
        place = {"host_cn_uuid": names["CN"], "primary_subnet_id": names["SUBNET"]}
        keys = [names["KEY"]]
        instance = self._add("INSTANCE", "Instance", image_id=image, ssh_key_ids=keys, **place)
        self._add("DISK", "DiskView", instance=instance)
        self._add("NIC", "Nic", instance=instance, subnet_id=names["SUBNET"])
        self._add("VM", "LegacyVm", host_cn_uuid=names["CN"])

        for name, course in (("MIGRATION", []), ("ENDING_MIGRATION", ["successful"])):
            migration = self._add(name, "MigrationRecord", instance=self.api.add("Instance", **place))
            self.api.state.migrations_ahead[migration.key] = course

        entry = self.api.make("MetaEntry", key="sample")
        self.api.state.metadata["instance", instance.key] = {"sample": entry}

    def _add_control_plane(self):
        self._add("OPERATION", "OperationDetail")
        self._add("JOB", "ProvisioningJob")
        self.api.add("AuditEvent")
        self.api.reply("fdb_tls_view", {"members": [], "client_issues": []})  # ready for TLS
        self.api.add("FdbStandingApproval", operation="grow")
        self.api.add("InfraZone", kind="notifyd", alias="corvel-notifyd9")
        self.names["SETTING"] = add_setting(self.api, "sweeper.interval_secs", 60)["key"]
        intent = commit_intent(self.api, ANSWERS, FACTS)
        converged = {"enabled": True, "converged": True, "revision": intent["revision"] + 1}
        self.api.reply("converge_status_view", converged)
        proposed = {"canonical_answers": ANSWERS, "facts_snapshot": FACTS}
        self._add("PROPOSAL", "ClusterIntentProposal", base_revision=intent["revision"], **proposed)

    def _add_channel(self):
        """The channel that the cluster follows, whose build of the program is this one."""
        host = self.enter_context(ChannelHost())
        host.index("edge", [("2026.01", "2026-01-02T03:04:05Z", "ci")])
        build = host.cli_build("unstamped")
        url = host.publish("edge", revision="2026.01", corveladm={TARGET: build})
        add_setting(self.api, "channel.upstream_url", url)
        self.landmarks.add(url)

    def _add_storage(self):
        self.names["WORKSPACE"] = add_workspace(self.api, "t-acme")["name"]
        self.api.state.storage_policies[None, "sample"] = {"sample": {"Statement": []}}
        self.api.add("StorageClusterView", name="sample")
        # The image store that the bootstrap spec below describes, registered already.
        self.api.state.image_object_store = {"configured": True, "endpoint": self.api.url,
                                             "region": "dc-1", "bucket": "images",
                                             "access_key_id": "AK"}
        self._add_deployment()
        # The image bucket's S3 interface, for `storage cluster bootstrap`.
        self.api.route("DELETE", "/{bucket}/", Reply(b"", 204), op="s3_bucket_delete")
        self.api.route("PUT", "/{bucket}/", Reply(b"", 200), op="s3_bucket_put")
        self.api.route("PUT", "/corvel-images/{key*}", Reply(b"", 200), op="s3_object_put")

    def _add_deployment(self):
        """A deployment, and the plan that asked for it, on three live nodes."""
        nodes = []
        for i in (1, 2, 3):
            cn = self.api.add("CnView", state="approved", last_seen=timestamp())
            nodes.append({"node_id": i, "rack": f"r{i}", "cn_uuid": str(cn.key),
                          "control_ip": f"10.0.0.2{i}", "peer_ip": f"10.0.0.2{i}"})
        network = {"nic_tag": "admin", "netmask": "255.255.255.0", "resolvers": ["10.0.0.2"]}
        cluster = {"name": "objects", "region": "dc-1", "replication": 3,
                   "image_uuid": "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d",
                   "s3_endpoint": "https://s3.example", "require_fdb_ha": False}
        self.api.add("DorvadDeploymentView", **cluster, control_network=network, nodes=nodes)
        self._plan = {"version": 2, "cluster": cluster, "control_network": network,
                      "node": nodes}
        self.landmarks.add("objects")  # `replace` finds the deployment by the plan's name

    def _add_identity(self):
        realm = add_system_realm(self.identity)
        self.names["ISSUER"] = self.cli.sign_in(self.identity, realm)["provider"]["issuer"]
        add_client(self.identity, realm.key, "console", "corvel-admin", "s" * 50)
        self.api.add("ConsoleSecretRolloutZone")

        user = self._add("USER_ID", "UserView")
        self.api.reply("current_user_view", {"id": user.key})
        locked = {"open_attempts": 7, "locked": True}
        self.identity.add("UserView", id=user.key, realm_id=realm.key, mfa=locked)

        silo = self.names["SILO"]
        realm = add_silo_realm(self.identity, silo)
        self.names["ISSUER_URL"] = realm["issuer_url"]
        self.api.add("SiloIssuerBinding", silo_id=silo, issuer_url=realm["issuer_url"])
        client = add_client(self.identity, realm.key, "custom", "spare", "s" * 50)
        self.names["CLIENT"] = client.key
        self.landmarks |= {self.names["ISSUER"], realm["issuer_url"]}

        self.cli.scope(**{name: self.names[name.upper()] for name in ("silo", "tenant", "project")})

    def _add_files(self):
        renamed = {**ANSWERS["datacenter"], "name": "other"}
        self.cli.file("answers.json", ANSWERS)
        self.cli.file("changed.json", {**ANSWERS, "datacenter": renamed})
        self.cli.file("facts.json", FACTS)
        self.cli.file("catalog.json", self.api.make("BillingCatalogManifest"))
        self.cli.file("image.zfs.gz", IMAGE_CONTENT)
        self.cli.file("plan.toml", toml_text(self._plan))
        renamed = {**self._plan, "cluster": {**self._plan["cluster"], "name": "other"}}
        self.cli.file("new-plan.toml", toml_text(renamed))
        spec = {"name": "images", "admin_endpoint": "http://10.0.0.5:9100",
                "s3_endpoint": self.api.url, "admin_token": "t", "region": "dc-1",
                "bucket": "images", "access_key_id": "AK", "secret_access_key": "s"}
        self.cli.file("bootstrap.json", spec)
        nic = self.api.make("InfraZoneNic")
        self.cli.file("zone-spec.json", self.api.make("InfraZoneSpec", kind="dnsedge", nics=[nic]))
        self.cli.file("zone-secret", "s3cret\n")
        for name, content in [("install.sh", "#!/bin/sh\n"), ("corveladm-2026.01.tar.gz", "cli"),
                              ("corvelagent-2026.01.tar.gz", "agent")]:
            self.cli.file(f"dist/{name}", content)

    def _add_upstream(self):
        """An upstream image service, whose authority the program trusts as a data center's own."""
        self._upstream = self.api.https() + "/lumvex"
        self.cli.env["CORVEL_DC_ANCHORS"] = str(self.api.ca_file)
        self.cli.configure(lumvex_sources={"sources": [self._upstream]})
        self.names["UPSTREAM_IMAGE"] = add_upstream_image(self.api, IMAGE_CONTENT)["uuid"]


def toml_text(plan):
    """The plan as TOML, in the few forms that its values take."""

    def value(v):
        if isinstance(v, bool):
            return "true" if v else "false"
        if isinstance(v, list):
            return "[" + ", ".join(value(e) for e in v) + "]"
        return json.dumps(v)

    def table(values):
        return "".join(f"{k} = {value(v)}\n" for k, v in values.items())

    text = f"version = {plan['version']}\n"
    text += f"\n[cluster]\n{table(plan['cluster'])}"
    text += f"\n[control_network]\n{table(plan['control_network'])}"
    return text + "".join(f"\n[[node]]\n{table(node)}" for node in plan["node"])


def _despite_children(call):
    try:
        return call.proceed()
    except Refusal as refusal:
        if refusal.status != 409:
            raise
