"""A brute-force model of the byte-hour size ledger, to check the compiled one against.

Reads a JSON list of ledgers from standard input, each with the operations applied to it and the
compiled ledger's answers, and prints one line for every answer the model disagrees with. The model
keeps every step it is given (it never collapses an hour) and counts an hour minute by minute, which
is exact because every instant of the cases is a whole minute once its fraction is dropped.
"""

import json
import sys

HOUR = 3600
MOST = 2**64 - 1


def model_steps(operations):
    steps = []
    for seconds, size in operations:
        if steps and seconds < steps[-1][0]:
            seconds = steps[-1][0]
        steps.append((seconds, size))
    return steps


def size_at(steps, second):
    held = 0
    for at, size in steps:
        if at > second:
            break
        held = size
    return held


def byte_seconds(steps, hour):
    covered = 0
    peak = 0
    for minute in range(hour, hour + HOUR, 60):
        if not steps or minute < steps[0][0]:
            continue
        size = size_at(steps, minute)
        if size:
            covered += 60
            peak = max(peak, size)
    return min(covered * peak, MOST)


def main():
    faults = []
    for number, case in enumerate(json.load(sys.stdin)):
        steps = model_steps(case["operations"])
        for hour, answer in case["hours"]:
            expected = byte_seconds(steps, hour)
            if expected != answer:
                faults.append(f"ledger {number} hour {hour}: {answer}, model {expected}")
        per_hour = {}
        for at in case["kept"]:
            per_hour[at // HOUR] = per_hour.get(at // HOUR, 0) + 1
        if per_hour and max(per_hour.values()) > 3:
            faults.append(f"ledger {number} keeps {max(per_hour.values())} steps in one hour")
    print("\n".join(faults[:20]), end="")


if __name__ == "__main__":
    main()
