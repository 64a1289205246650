"""Plan, confirm, run: what every command that deletes or disrupts goes through."""

import json

import pytest


@pytest.fixture
def vpc(api):
    return api.add("Vpc", name="web")


def test_without_a_terminal_it_needs_yes(cli, api, vpc):
    cli("vpc delete web").fails(2, "needs a terminal to answer on; pass -y to confirm")
    assert not api.changes()

    run = cli("vpc rm web --yes").ok()
    assert run.err.startswith(
        f"This will make the following changes:\n    delete vpc {vpc['id']}\n"
        "[1/1] delete vpc\nCompleted successfully (elapsed "
    )
    assert api.call("vpc_delete").path == f"/v1/vpcs/{vpc['id']}"


@pytest.mark.parametrize("answer, deletes", [(" YES ", True), ("yep", False), ("", False)])
def test_the_operator_answers_on_the_terminal(cli, api, vpc, answer, deletes):
    terminal = cli.pty("vpc delete web")
    terminal.expect("Would you like to continue? [y/N] ").line(answer)
    terminal.expect("Completed successfully" if deletes else "Aborting.").wait().ok()
    assert bool(api.changes()) == deletes


def test_a_dry_run_prints_and_records_the_plan(cli, api, vpc):
    plan = cli("vpc delete web -n -y -j").json
    assert plan["command"] == "vpc delete"
    assert plan["steps"] == [
        {"name": "delete vpc", "summary": {"lines": [f"delete vpc {vpc['id']}"], "facts": None}}
    ]
    [recorded] = cli.home.glob(".local/state/corvel/corveladm/runs/*/plan.json")
    assert json.loads(recorded.read_text()) == plan
    assert not api.changes()


@pytest.mark.parametrize(
    "flag, message",
    [
        ("", "while: step 1/1 (delete vpc) failed; the plan is at "),
        ("--keep-going", "while: delete vpc failed (and --keep-going ran the rest)"),
    ],
)
def test_a_failed_step_fails_the_command(cli, api, vpc, flag, message):
    api.add("Subnet", vpc=vpc)
    run = cli(f"vpc delete web -y -j {flag}").fails(1, message, "while: /v1/vpcs/{id} delete")
    assert not run.out
