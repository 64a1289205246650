"""The cluster intent: revisions, plans, proposals, and a reconciler that advances when viewed."""

import hashlib
import json

from .. import Refusal, timestamp
from . import behaviour

_WORDS = "amber brook cedar delta ember fjord grove heron inlet jade kelp lark moss north oak pine"
_STEPS = ("dns-zone", "certificates", "channel-publish")


def _digest(document):
    return hashlib.sha256(json.dumps(document, sort_keys=True).encode()).hexdigest()


def _identity(answers, facts):
    """The members that a revision, a plan and a proposal have in common."""
    digest = _digest(answers)
    words = [_WORDS.split()[int(digit, 16)] for digit in digest[:3]]
    return {
        "answers_fingerprint": "-".join([*words, f"{int(digest[3:7], 16) % 100:02}"]),
        "answers_hash": digest,
        "approved_plan": {"answers_hash": digest},
        "canonical_answers": answers,
        "facts_hash": _digest(facts),
        "facts_snapshot": facts,
        "plan_hash": _digest([answers, facts]),
    }


def _revisions(api):
    return sorted(api.all("ClusterIntent"), key=lambda intent: -intent["revision"])


def commit_intent(api, answers, facts=None, **fields):
    """Makes `answers` the next active revision."""
    revisions = _revisions(api)
    number = revisions[0]["revision"] + 1 if revisions else 1
    members = {**_identity(answers, facts or {}), "revision": number, **fields}
    return api.add("ClusterIntent", **members)


@behaviour.setup
def prepare(api):
    api.state.intent_findings = []
    api.state.converge_steps_done = len(_STEPS)


@behaviour.on("cluster_intent_view")
def active(api, call):
    if not (revisions := _revisions(api)):
        raise Refusal(404, "no cluster intent")
    return revisions[0]


@behaviour.on("cluster_intent_revision_list")
def revision_list(api, call):
    return _revisions(api)


@behaviour.on("cluster_intent_revision_view")
def revision_view(api, call):
    if not (found := api.all("ClusterIntent", revision=int(call.params["revision"]))):
        raise Refusal(404, "no such revision")
    return found[0]


@behaviour.on("cluster_intent_plan")
def plan(api, call):
    base = active(api, call)
    planned = _identity(call.json["answers"], call.json.get("facts", base.get("facts_snapshot")))
    return {
        **planned,
        "base_revision": base["revision"],
        "changed_from_active": planned["answers_hash"] != base["answers_hash"],
        "findings": api.state.intent_findings,
        "preview": f"plan {planned['plan_hash'][:12]} for {planned['answers_fingerprint']}\n",
    }


def _check_base(api, call, proposal):
    if proposal["base_revision"] != active(api, call)["revision"]:
        raise Refusal(409, "the base revision is not the active one")


@behaviour.on("cluster_intent_proposal_create")
def propose(api, call):
    _check_base(api, call, call.json)
    return api.add("ClusterIntentProposal", **call.json, proposed_at=timestamp())


@behaviour.on("cluster_intent_proposal_approve")
def approve(api, call):
    proposal = api.store.get("ClusterIntentProposal", call.params["proposal_id"])
    _check_base(api, call, proposal)

    answers, facts = proposal["canonical_answers"], proposal["facts_snapshot"]
    intent = commit_intent(api, answers, facts, imported_at=timestamp())
    api.update(proposal, approved_revision=intent["revision"], approved_at=timestamp())
    api.state.converge_steps_done = 0
    return intent


@behaviour.on("converge_status_view")
def converge_status(api, call):
    done = api.state.converge_steps_done
    api.state.converge_steps_done += 2
    states = ["satisfied"] * done + ["in_flight"] + ["pending"] * len(_STEPS)
    return {
        "enabled": True,
        "converged": done >= len(_STEPS),
        "revision": active(api, call)["revision"],
        "steps": [{"name": name, "state": state} for name, state in zip(_STEPS, states)],
    }
