"""`setup apply` and `setup bootstrap`, as far as the preview of a plan."""

import hashlib
import json
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).parents[2] / "examples"


def example(name):
    return json.loads((EXAMPLES / f"{name}.json").read_text())


@pytest.fixture
def setup(cli):
    """Runs a phase on two documents; those of the multi-node example unless others are given."""

    def run(options="--dry-run", answers=None, facts=None, phase="apply"):
        cli.file("answers.json", answers or example("multi-node/answers"))
        cli.file("facts.json", facts or example("multi-node/facts"))
        return cli(f"setup {phase} --answers answers.json --facts facts.json {options}")

    cli.sign_out()
    return run


@pytest.mark.parametrize("phase, site", [("apply", "single-node"), ("bootstrap", "multi-node")])
def test_a_dry_run_prints_the_preview_without_a_session(setup, phase, site):
    run = setup(answers=example(f"{site}/answers"), facts=example(f"{site}/facts"), phase=phase)
    assert run.ok().out == (EXAMPLES / site / "preview.txt").read_text() + (
        "\nanswers resolved cleanly (dry run) — no changes made. Control-plane addresses are "
        "derived from admin.infra_range; re-run without --dry-run to apply.\n"
    )


def test_the_hash_is_that_of_the_canonical_form_whatever_the_spelling(setup):
    answers = example("single-node/answers")
    canonical = json.dumps(answers, sort_keys=True, separators=(",", ":"))
    spelled_otherwise = json.dumps(dict(reversed(answers.items())), indent=7)

    preview = setup(answers=canonical).ok().out
    assert hashlib.sha256(canonical.encode()).hexdigest() in preview
    assert setup(answers=spelled_otherwise).ok().out == preview


def test_a_misspelled_key_is_pointed_out_beside_the_unchanged_preview(setup):
    answers = example("multi-node/answers")
    sound = setup(answers=answers).ok()
    assert sound.err == ""

    answers["nodes"][0]["storage"]["selct"] = {"ssd": True}
    run = setup(answers=answers).ok()
    assert run.out == sound.out
    assert run.err.startswith('warning: /nodes/0/storage/selct: unknown field "selct" is ignored')


def test_errors_block_the_plan_and_warnings_do_not(setup):
    answers = example("multi-node/answers")
    del answers["config_version"]
    assert "warning  version/missing  @/config_version" in setup(answers=answers).ok().out

    answers["nodes"][1]["hostname"] = "not a name"
    run = setup(answers=answers).fails(1, "1 blocking finding(s) above — resolve them in answers.json")
    assert "!! BLOCKED: 1 error finding --" in run.out
    assert "error    node/hostname-invalid  @/nodes/1/hostname" in run.out
    assert "resolved cleanly" not in run.out


@pytest.mark.parametrize(
    "documents, texts",
    [
        ({"answers": '{\n  "nodes": [}'}, ["parsing answers document answers.json", "line 2 column 13"]),
        ({"answers": b'{"\xff": 1}'}, ["reading answers document answers.json", "valid UTF-8"]),
        ({"facts": '{"nics": [{}]}'}, ["parsing facts document facts.json", "`name` at line 1 column 12"]),
    ],
)
def test_a_malformed_document_is_named_with_the_place_of_its_fault(setup, documents, texts):
    assert setup(**documents).fails(1, *texts).out == ""


def test_answers_leave_no_room_for_the_options_that_shape_a_plan(setup):
    run = setup("--dry-run --with-dorvad --netmask 255.0.0.0 --channel edge --force")
    assert run.fails(1, "plan knobs: --netmask, --with-dorvad\n").out == ""


def test_legacy_addresses_are_for_answers_without_an_infra_range(setup):
    setup("--dry-run --fdb-ip 10.0.0.2").fails(1, "remove --fdb-ip/--corveld-ip")

    run = setup("--dry-run --fdb-ip 10.0.0.2", answers={"nodes": [{}]})
    assert run.lines[-1] == "  with --fdb-ip/--corveld-ip on the control network, to apply."


def test_a_run_that_needs_more_than_a_preview_fails(setup, cli):
    setup("--yes", example("single-node/answers"), example("single-node/facts")).fails(
        1, "refusing host work")
    cli("setup apply").fails(1, "refusing host work")
    cli("setup apply --answers answers.json --dry-run").fails(1, "pass --facts <file>")


@pytest.mark.parametrize("options", ["--facts f.json", "--dorvad-ip 10.0.0.5 --dorvad-nodes 3"])
def test_options_that_do_not_go_together_are_bad_usage(cli, options):
    cli(f"setup apply {options}").fails(2)


@pytest.mark.parametrize(
    "line",
    ["setup", "setup Apply", "setup app", "setup destroy --answers answers.json",
     "setup converge --fdb-memory 16G", "setup bootstrap --replication three"],
)
def test_the_grammar_refuses_what_it_does_not_define(cli, line):
    assert cli(line).code == 2


def test_setup_lists_its_phases_and_destroy_has_a_long_help(cli):
    listed = [line.split()[0] for line in cli("setup --help").ok().lines if line.startswith("  ")]
    assert listed[:5] == ["apply", "bootstrap", "converge", "destroy", "help"]

    about = ("Tear down the control-plane zones + agents this headnode's `apply` created "
             "(plan-by-default; prompts unless `--yes`)")
    assert cli("setup destroy -h").ok().lines[0] == about
    long = cli("setup destroy --help").ok().lines
    assert long[:3] == [about + ".", "", long[2]] and long[2].startswith("Discovery-driven: it takes NO")
