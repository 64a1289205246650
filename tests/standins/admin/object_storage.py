"""The storage daemon's admin API, which shares the control plane's endpoint, and tenant bindings.

The daemon refuses in plain text. A user exists as soon as it is named.
"""

import json

from .. import Refusal, Reply, new_id, timestamp
from . import behaviour

POLICIES = "/admin/v1/users/{user}/policies"
QUOTA = "/admin/v1/workspaces/{workspace}/quota"
NO_POLICY = Reply("NoSuchEntity", 404)
NO_WORKSPACE = Reply("NoSuchWorkspace", 404)


@behaviour.setup
def prepare(api):
    api.state.workspaces = {}  # by name
    api.state.storage_policies = {}  # (workspace or None, user) -> name -> document


def add_workspace(api, name, **fields):
    api.state.workspaces[name] = {"name": name, "created_at": timestamp(days=-30), **fields}
    return api.state.workspaces[name]


def policies_of(api, call):
    owner = (call.query.get("workspace"), call.params["user"])
    return api.state.storage_policies.setdefault(owner, {})


@behaviour.route("dorvad_policy_list", "GET", POLICIES)
def list_policies(api, call):
    return list(policies_of(api, call))


@behaviour.route("dorvad_policy_get", "GET", POLICIES + "/{policy}")
def get_policy(api, call):
    document = policies_of(api, call).get(call.params["policy"], NO_POLICY)
    return NO_POLICY if document is NO_POLICY else json.dumps(document).encode()


@behaviour.route("dorvad_policy_put", "PUT", POLICIES + "/{policy}")
def put_policy(api, call):
    policies_of(api, call)[call.params["policy"]] = call.json
    return Reply(None, 204)


@behaviour.route("dorvad_policy_delete", "DELETE", POLICIES + "/{policy}")
def delete_policy(api, call):
    removed = policies_of(api, call).pop(call.params["policy"], NO_POLICY)
    return NO_POLICY if removed is NO_POLICY else Reply(None, 204)


@behaviour.route("dorvad_scoped_key_create", "POST", "/admin/v1/users/{user}/scoped-access-keys")
def create_scoped_key(api, call):
    key = {
        "access_key_id": "AK" + new_id()[:8].upper(),
        "user": call.params["user"],
        "created_at": timestamp(),
        "status": "Active",
        "secret_access_key": f"secret-{new_id()}",
        "workspace": call.query.get("workspace", ""),
    }
    return Reply(key, 201)


@behaviour.route("dorvad_quota_get", "GET", QUOTA)
def get_quota(api, call):
    return api.state.workspaces.get(call.params["workspace"], NO_WORKSPACE)


@behaviour.route("dorvad_quota_put", "PUT", QUOTA)
def put_quota(api, call):
    workspace = get_quota(api, call)
    if workspace is not NO_WORKSPACE:
        for quota in ("quota_bytes", "quota_objects"):
            kept = None if call.json.get(f"clear_{quota}") else workspace.get(quota)
            workspace[quota] = call.json.get(quota, kept)
    return workspace


@behaviour.on("silo_tenant_storage_init")
def bind_tenant(api, call):
    tenant = api.store.get("Tenant", call.params["tenant_id"])
    if tenant.get("storage_workspace_id"):
        raise Refusal(409, "the tenant already has a storage binding")
    add_workspace(api, workspace_of(tenant), tenant_uuid=tenant["id"], silo_id=tenant["silo_id"])
    return api.update(tenant, storage_workspace_id=tenant["id"], storage_cluster_id=new_id())


@behaviour.on("silo_tenant_storage_delete")
def unbind_tenant(api, call):
    tenant = api.store.get("Tenant", call.params["tenant_id"])
    api.state.workspaces.pop(workspace_of(tenant), None)
    tenant.pop("storage_workspace_id", None)
    tenant.pop("storage_cluster_id", None)
    return tenant


def workspace_of(tenant):
    return "t-" + tenant["id"].replace("-", "")
