"""The genesis import of the cluster intent. The control plane checks each hash against the
document it names, in the canonical form (compact JSON, keys in byte order, no null members), so an
import proves that the program hashed the documents as any other program would."""

import hashlib
import json

from .. import Refusal, timestamp
from . import behaviour
from .intent import commit_intent


def canonical(value):
    """The canonical bytes of a JSON value."""
    def without_nulls(value):
        if isinstance(value, dict):
            return {key: without_nulls(item) for key, item in value.items() if item is not None}
        if isinstance(value, list):
            return [without_nulls(item) for item in value]
        return value

    return json.dumps(without_nulls(value), sort_keys=True, separators=(",", ":"),
                      ensure_ascii=False).encode()


def digest(value):
    return hashlib.sha256(canonical(value)).hexdigest()


@behaviour.on("cluster_intent_bootstrap")
def bootstrap(api, call):
    request = call.json
    for document, hashed in (("canonical_answers", "answers_hash"), ("facts_snapshot", "facts_hash")):
        if digest(request[document]) != request[hashed]:
            raise Refusal(400, f"{hashed} is not the hash of {document}")

    if committed := api.all("ClusterIntent"):
        if committed[0]["answers_hash"] != request["answers_hash"]:
            raise Refusal(409, "the cluster intent is committed already, from other answers")
        return committed[0]
    return commit_intent(api, request["canonical_answers"], request["facts_snapshot"], **request,
                         imported_at=timestamp())
