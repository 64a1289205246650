"""`tenant init-storage` and `tenant drop-storage`."""

import pytest


@pytest.fixture
def tenant(api):
    return api.add("Tenant", name="acme", silo=api.add("Silo", name="public"))


def test_a_tenant_is_bound_once_and_can_be_unbound(cli, api, tenant):
    lines = cli("tenant init-storage public acme").lines
    assert lines == [
        f"Initialised storage binding for tenant {tenant['id']}",
        f"  workspace: t-{tenant['storage_workspace_id'].replace('-', '')}",
        f"  cluster:   {tenant['storage_cluster_id']}",
    ]
    cli("tenant init-storage public acme").fails(1, "while: init tenant storage binding")

    assert cli("tenant drop-storage public acme").lines == [
        f"Dropped storage binding for tenant {tenant['id']}",
        "  (workspace archived on dorvad; tenant row is now unbound)",
    ]
    assert cli("tenant init-storage public acme -j").json["id"] == tenant["id"]


@pytest.mark.parametrize("verb", ["init-storage", "drop-storage"])
def test_nothing_changes_over_bad_flags_or_a_tenant_of_another_silo(cli, api, tenant, verb):
    api.add("Silo", name="other")
    cli(f"tenant {verb} public acme -j -H").fails(2, "-H omits the table header")
    cli(f"tenant {verb} other acme").fails(3, 'no tenant with name or id "acme" in silo')
    assert not api.changes()
