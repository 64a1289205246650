"""A tenant's standing and its billing exemption."""

import pytest

from standins import new_id

WHEN = "2026-01-02 03:04:05 UTC"


@pytest.fixture
def tenant(api):
    return api.add("Tenant")


@pytest.fixture
def on_tenant(cli, tenant):
    address = ["--silo", tenant["silo_id"], "--tenant", tenant["id"]]
    return lambda words: cli(f"system tenant {words}", *address)


def test_show(api, tenant, on_tenant):
    operator = new_id()
    api.add(
        "TenantStanding",
        tenant=tenant,
        status="grace",
        billable_from="2026-02-01T00:00:00.25Z",
        admission="payment",
        satisfied=["email-verified", "payment-settled"],
        billing_epoch=7,
        billing={"provider_customer_id": "cus_1"},
        reason="late\npayer",
        updated_by={"kind": "operator", "id": operator},
    )
    assert on_tenant("standing show").lines == [
        f"Tenant {tenant['id']} standing",
        "  status:        grace",
        f"  since:         {WHEN}",
        "  billable from: 2026-02-01 00:00:00.250 UTC",
        "  admission:     payment",
        "  satisfied:     email-verified, payment-settled",
        "  provisioning:  refused",
        "  billing epoch: 7",
        f"  billing:       customer cus_1 (linked {WHEN})",
        "  reason:        late?payer",
        f"  updated:       {WHEN} by operator {operator}",
    ]


def test_writes_carry_the_fence(api, on_tenant):
    change = "standing set --status trial --admission email-only --if-billing-epoch 7"
    lines = on_tenant(f"{change} --expires-at 2027-01-01T09:00:00+09:00").lines
    assert "  provisioning:  allowed" in lines
    assert api.call("silo_tenant_standing_update").json == {
        "admission": "email-only",
        "expires_at": "2027-01-01T00:00:00Z",
        "if_billing_epoch": 7,
        "no_expiry": False,
        "status": "trial",
    }

    on_tenant("standing record-proof --proof manual-approval --if-billing-epoch 8").ok()
    proof = api.call("silo_tenant_standing_proof_create").json
    assert proof == {"if_billing_epoch": 8, "proof": "manual-approval"}

    api.fail("silo_tenant_standing_update", 409, "stale")
    on_tenant(change).fails(1, "set tenant standing (a 409 Conflict means the tenant's")


@pytest.mark.parametrize(
    "words, code, message",
    [
        ("set --status unknown --admission payment", 1, "not a settable status"),
        ("set --status active --admission unknown", 1, "not a settable admission requirement"),
        ("record-proof --proof unknown", 1, "not a recordable proof"),
        (
            "set --status trial --admission payment --no-expiry --expires-at 2027-01-01T00:00:00Z",
            2,
            "cannot be used with",
        ),
    ],
)
def test_refused_before_anything_is_sent(api, on_tenant, words, code, message):
    on_tenant(f"standing {words} --if-billing-epoch 0").fails(code, message)
    assert not api.calls()


def test_billing_exemption(cli, api, tenant, on_tenant):
    id, silo = tenant["id"], tenant["silo_id"]
    listing = f"system tenant billing-exempt ls --silo {silo}"
    assert on_tenant("billing-exempt show").lines == [f"Tenant {id} is not billing-exempt"]
    assert cli(listing).lines == [f"No billing-exempt tenants in silo {silo}"]

    block = [f"Tenant {id} is billing-exempt", "  reason:  staff", f"  set:     {WHEN} by system"]
    assert on_tenant("billing-exempt set --reason staff").lines == block
    assert on_tenant("billing-exempt show").lines == block
    assert cli(listing).lines == [f"{id}  {WHEN}  staff"]

    assert on_tenant("billing-exempt clear -j").json == {"cleared": id}
    assert not api.all("BillingExemption")
