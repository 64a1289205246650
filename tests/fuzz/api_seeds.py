"""Writes a full sample of every API type into a folder, as inputs of the target api-json."""

import json
import sys
from pathlib import Path

from api.description import Description, Sampler

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)

for description in map(Description, ["admin", "identity"]):
    sampler = Sampler(description, full=True)
    for name, schema in description.schemas.items():
        for number, sample in enumerate(sampler.variants(schema)):
            (folder / f"{name}-{number}").write_text(f"{name}\n{json.dumps(sample.given)}")
