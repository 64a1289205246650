"""A small data center with two customers, as the records of a stand-in control plane."""

import itertools
import secrets

from standins import timestamp
from standins.admin.object_storage import add_workspace
from standins.identity.clients import add_client
from standins.identity.realms import SYSTEM_REALM

from . import control_plane
from .usage import add_usage

GIB = 1 << 30
PLATFORM_IMAGE = "20260622T191148Z"
TOURED_JOB = "5f0c1a52-7d3e-4b8a-9c61-2e4f8a0b7d13"

# silo -> tenant -> projects
CUSTOMERS = {
    "public": {"acme": ["shop", "analytics"], "globex": ["research"]},
    "internal": {"platform": ["tools"]},
}

# project -> (name, package, state)
WORKLOADS = {
    "shop": [
        ("web-1", "small", "running"),
        ("web-2", "small", "running"),
        ("db", "large", "running"),
    ],
    "analytics": [("warehouse", "large", "running"), ("nightly-etl", "medium", "stopped")],
    "research": [("notebook", "medium", "running")],
    "tools": [("ci-runner", "medium", "running")],
}

# name -> (CPUs, GiB of memory, GiB of disk)
PACKAGES = {"small": (2, 4, 40), "medium": (4, 16, 100), "large": (16, 64, 500)}

TRIAL_PLAN = {
    "projects": 1,
    "instances": 2,
    "vcpus": 4,
    "memory_bytes": 8 * GIB,
    "disk_bytes": 100 * GIB,
    "nat_gateways": 1,
    "load_balancers": 1,
    "filesystems": 1,
    "filesystem_bytes": 50 * GIB,
    "external_ips": 2,
    "sandboxes": 2,
    "ssh_relays": 1,
}


def build(api):
    add_operator(api)
    add_tenancy(api)
    add_keys(api)
    add_nodes(api)
    add_images(api)
    add_networks(api)
    add_instances(api)
    add_operations(api)
    add_object_storage(api)
    add_file_storage(api)
    control_plane.build(api)
    add_usage(api)


def plan(scale):
    return {dimension: limit * scale for dimension, limit in TRIAL_PLAN.items()}


def add_operator(api):
    """What `whoami` is told."""
    user = api.add("UserView", username="operator", is_root=True)
    api.reply("current_user_view", {"id": user.key, "username": "operator", "federated": True})
    api.reply("health_view", {"version": "0.4.0", "build": "release", "git_sha": "9f2c41d"})


def add_console(api, identity):
    """The fleet's own OAuth clients, and the zones that hold the admin console's secret."""
    secret, callback = secrets.token_urlsafe(32), "https://admin.example.com/auth/callback"
    add_client(identity, SYSTEM_REALM, "console", "corvel-admin", secret, redirect_uris=[callback])
    add_client(identity, SYSTEM_REALM, "operator_cli", "corveladm", grant_types=["device_code"])
    for alias in ("corveld0", "corveld1"):
        api.add("ConsoleSecretRolloutZone", alias=alias)


def add_tenancy(api):
    for silo_name, tenants in CUSTOMERS.items():
        silo = api.add(
            "Silo",
            name=silo_name,
            description=f"{silo_name.capitalize()} cloud",
            created_at=timestamp(days=-200),
        )
        api.add("Tenant", name="default", silo=silo, created_at=silo["created_at"])

        for name, (cpu, memory, disk) in PACKAGES.items():
            size = {"cpu": cpu, "memory_bytes": memory * GIB, "disk_bytes": disk * GIB}
            api.add("Package", name=name, silo=silo, active=True, version=1, **size)

        api.add("SiloLimits", silo=silo, trial=plan(1), standard=plan(25))

        for name, projects in tenants.items():
            tenant = api.add("Tenant", name=name, silo=silo, created_at=timestamp(days=-120))
            for project in projects:
                api.add("Project", name=project, tenant=tenant, created_at=timestamp(days=-90))


def add_keys(api):
    api.add("ApiKeyView", description="reports", scope="read_only", created_at=timestamp(days=-30))

    acme = api.one("Tenant", name="acme")
    owner = {"kind": "tenant", "tenant_id": acme.key}
    api.add("SshKey", name="deploy", fingerprint=fingerprint(), scope=owner, tenant=acme)

    operator = {"kind": "user", "user_id": api.one("UserView", username="operator").key}
    api.add("SshKey", name="laptop", fingerprint=fingerprint(), scope=operator)


def fingerprint():
    return f"SHA256:{secrets.token_urlsafe(32)}"


def add_nodes(api):
    for number, state in enumerate(["approved"] * 3 + ["pending"], start=1):
        node = api.add(
            "CnView",
            hostname=f"cn{number:02}",
            state=state,
            claim_code="K7Q-4MX" if state == "pending" else None,
            admin_ip=f"10.0.0.{10 + number}",
            registered_at=timestamp(days=-200 if state == "approved" else -1),
            approved_at=timestamp(days=-199) if state == "approved" else None,
            last_seen=timestamp(seconds=-number),
        )
        api.add(
            "BootRecord",
            mac=f"02:00:00:00:00:{number:02x}",
            state="enrolled",
            server_uuid=node.key,
            address=node["admin_ip"],
            assigned_pi=PLATFORM_IMAGE,
            last_pi_booted=PLATFORM_IMAGE,
            last_boot_at=timestamp(days=-12 if state == "approved" else -1),
        )

    traits = {"gpu": "a100", "pool": ["vm", "sandbox"]}
    api.add("CnTraitsView", server_uuid=api.one("CnView", hostname="cn03").key, traits=traits)

    zone = {"brand": "bhyve", "state": "running", "zone_state": "running"}
    api.add("LegacyVm", alias="mail", host_cn_uuid=api.one("CnView", hostname="cn01"), **zone)

    store = f"https://platform.example.com/{PLATFORM_IMAGE}"
    staged = {"platform_url": f"{store}/platform.tgz", "boot_url": f"{store}/boot.tgz"}
    api.add("BootPolicy", pi_staging=[{"stamp": PLATFORM_IMAGE, **staged}])


def add_images(api):
    for name, version, size in (("debian", "12.7", 2), ("alpine", "3.20", 1)):
        api.add("Image", name=name, version=version, os="linux", size_bytes=size * GIB, public=True)
    api.add("Image", name="ssh-relay", version="20261201", os="vesprix", size_bytes=GIB // 4)
    silo = api.one("Silo", name="public")
    api.add("Image", name="tools", version="1.4", os="linux", size_bytes=GIB, silo_id=silo.key)
    tenant = api.one("Tenant", name="acme")
    api.add("Image", name="acme-web", version="7", os="linux", size_bytes=3 * GIB, tenant=tenant)


def add_networks(api):
    for number, project in enumerate(api.all("Project"), start=10):
        vpc = api.add(
            "Vpc",
            name=f"{project['name']}-net",
            project=project,
            ipv4_block=f"10.{number}.0.0/16",
            created_at=timestamp(days=-89),
        )
        api.add("RouteTable", id=vpc["main_route_table_id"], name="main", vpc=vpc, is_main=True)
        api.add(
            "Subnet",
            name="private",
            vpc=vpc,
            ipv4_block=f"10.{number}.1.0/24",
            gateway_ipv4=f"10.{number}.1.1",
        )

    shop = api.one("Vpc", name="shop-net")
    gateway = api.add(
        "NatGateway", name="egress", vpc=shop, state="active", public_address="203.0.113.2"
    )
    api.add(
        "Route",
        name="internet",
        route_table_id=shop["main_route_table_id"],
        destination="0.0.0.0/0",
        target={"kind": "nat_gateway", "nat_gateway_id": gateway},
    )
    api.add(
        "FirewallRuleView",
        name="https",
        vpc=shop,
        protocol="tcp",
        priority=100,
        destination_ports={"low": 443, "high": 443},
        sentence="allow inbound tcp to port 443",
    )
    api.add("FloatingIp", name="storefront", project_id=shop["project_id"], address="203.0.113.10")


def add_instances(api):
    nodes = itertools.cycle(api.all("CnView", state="approved"))
    image = api.one("Image", name="debian")

    for project, workloads in WORKLOADS.items():
        subnet = api.one("Subnet", project=api.one("Project", name=project))
        for host, (name, package, state) in enumerate(workloads, start=10):
            cpu, memory, disk = PACKAGES[package]
            instance = api.add(
                "Instance",
                name=name,
                project_id=subnet["project_id"],
                state=state,
                brand="bhyve",
                cpu=cpu,
                memory_bytes=memory * GIB,
                image_id=image,
                host_cn_uuid=next(nodes),
                primary_subnet_id=subnet,
                created_at=timestamp(days=host - 40),
                updated_at=timestamp(days=-2),
            )
            address = subnet["ipv4_block"].replace("0/24", str(host))
            part = {"instance": instance, "created_at": instance["created_at"]}
            api.add("Nic", name="primary", subnet=subnet, primary_ipv4=address, **part)
            api.add("DiskView", name="boot", size_bytes=disk * GIB, source_image_id=image, **part)


def add_operations(api):
    history = (("instance-create", "web-2", 50), ("instance-stop", "nightly-etl", 6))
    for kind, name, hours in history:
        steps = ["reserve", "apply", "record"]
        api.add(
            "OperationDetail",
            kind=kind,
            state="succeeded",
            version=1,
            references=[{"scope": "instance", "id": api.one("Instance", name=name)}],
            progress={"completed_steps": len(steps), "total_steps": len(steps)},
            steps=[
                {"index": i, "name": s, "label": s, "action_name": s, "status": "succeeded"}
                for i, s in enumerate(steps)
            ],
            time_created=timestamp(hours=-hours),
            time_done=timestamp(hours=-hours, seconds=14),
        )

    api.add("ProvisioningJob", id=TOURED_JOB, kind={"kind": "stop"}, created_at=timestamp())


def add_file_storage(api):
    """One file-storage cluster serving a tenant's filesystem through a pair of gateways."""
    deployment = api.add("DorvafsDeploymentView", name="files", state="active",
                         created_at=timestamp(days=-60))
    project = api.all("Project")[0]
    owner = {"tenant_id": project["tenant_id"], "project_id": project["id"],
             "deployment_id": deployment["id"]}
    api.add("Filesystem", name="shared-home", state="available", size_bytes=512 * GIB,
            profile="standard", created_at=timestamp(days=-30), **owner)
    gateways = [{"role": role, "state": "ready"} for role in ("active", "standby")]
    api.add("NasGatewaySet", state="active", gateways=gateways, service_ipv4="10.20.0.5", **owner)


def add_object_storage(api):
    add_workspace(api, "t-acme", used_bytes=212 * GIB, used_objects=48_113)
    api.state.storage_policies[None, "backup"] = {
        "read-images": {"Version": "2012-10-17", "Statement": []},
    }
