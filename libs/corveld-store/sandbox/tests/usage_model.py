"""An independent model of the usage fold: reads cases on stdin, prints every disagreement."""
import json
import sys

CLOSING = {"deleted", "vanished"}


def periods(entries, start, until):
    ordered = sorted(entries, key=lambda e: e["t"])  # sorted() is stable
    out = []
    for i, entry in enumerate(ordered):
        if entry["event"] in CLOSING:
            continue
        begin = max(entry["t"], start)
        stop = ordered[i + 1]["t"] if i + 1 < len(ordered) else until
        end = min(stop, until)
        if begin < end:
            out.append([begin, end, entry["state"], entry["event"] == "start_command", entry])
    return out


def main():
    failures = 0
    for number, case in enumerate(json.load(sys.stdin)):
        want = periods(case["entries"], case["from"], case["until"])
        got = case["periods"]
        if [p[:4] for p in want] != got:
            failures += 1
            if failures <= 3:
                print(f"case {number}: periods {got} != {[p[:4] for p in want]}")
            continue
        sums = [0, 0, 0, 0, 0]
        for begin, end, _, _, entry in want:
            ms = (end - begin) // 1_000_000
            for k, quantity in enumerate([1, entry["vcpus"], entry["memory"], entry["disk"], entry["saved"]]):
                sums[k] += ms * quantity
        if [str(s) for s in sums] != case["sums"]:
            failures += 1
            if failures <= 3:
                print(f"case {number}: sums {case['sums']} != {sums}")
    print(f"{failures} failures" if failures else "", end="")


main()
