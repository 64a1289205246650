"""Argv patterns: the only command lines that a fake tool answers.

A pattern is a line of items separated by blanks:

    word        that word, as it stands
    a|b         one of these words; the one given is captured under the item's own text
    {NAME}      any one argument, captured as NAME
    {NAME...}   one or more arguments, up to what the rest of the pattern needs
    [ ... ]     the items inside, or nothing
    [ ... ]...  the items inside, any number of times

Every capture is a list, in the order of the arguments (`Match.one` and `Match.all` read them).
"""


class Match(dict):
    def one(self, name, default=None):
        values = self.get(name)
        return values[-1] if values else default

    def all(self, name):
        return self.get(name, [])

    def has(self, word):
        return word in self


def _tokens(text):
    """Brackets stand apart even without blanks around them: "[-o {prop}]..." is five tokens."""
    spaced = text.replace("[", " [ ").replace("]...", " ]... ").replace("]", " ] ")
    return spaced.replace("] ...", "]...").split()


def _parse(tokens, at=0, closing=None):
    items = []
    while at < len(tokens):
        token = tokens[at]
        if token == "[":
            inner, at = _parse(tokens, at + 1, closing=True)
            kind = "repeat" if tokens[at] == "]..." else "optional"
            items.append((kind, inner))
        elif token in ("]", "]..."):
            if not closing:
                raise ValueError(f"unbalanced pattern near {token}")
            return items, at
        elif token.startswith("{") and token.endswith("...}"):
            items.append(("many", token[1:-4]))
        elif token.startswith("{") and token.endswith("}"):
            items.append(("any", token[1:-1]))
        elif "|" in token:
            items.append(("choice", token))
        else:
            items.append(("word", token))
        at += 1
    if closing:
        raise ValueError("unclosed [ in pattern")
    return items, at


class Pattern:
    def __init__(self, text):
        self.text = text
        self.items, _ = _parse(_tokens(text))

    def literals(self, found):
        """How many arguments the pattern's own words took, rather than its captures."""
        taken = sum(len(values) for name, values in found.items() if not name.startswith("-"))
        return len(found.argv) - taken

    def match(self, argv):
        for found, end in _walk(self.items, 0, argv, 0, {}):
            if end == len(argv):
                result = Match()
                for name, values in found.items():
                    result[name] = list(values)
                result.argv = argv
                return result
        return None


def _add(found, name, value):
    copy = dict(found)
    copy[name] = [*copy.get(name, ()), value]
    return copy


def _walk(items, index, argv, at, found):
    """Every way of matching items[index:] at argv[at:], as (captures, end)."""
    if index == len(items):
        yield found, at
        return
    kind, value = items[index]
    if kind == "word":
        if at < len(argv) and argv[at] == value:
            # A flag is captured too, so that an optional one can be asked about.
            marked = _add(found, value, value) if value.startswith("-") else found
            yield from _walk(items, index + 1, argv, at + 1, marked)
    elif kind == "choice":
        if at < len(argv) and argv[at] in value.split("|"):
            yield from _walk(items, index + 1, argv, at + 1, _add(found, value, argv[at]))
    elif kind == "any":
        if at < len(argv):
            yield from _walk(items, index + 1, argv, at + 1, _add(found, value, argv[at]))
    elif kind == "many":
        for end in range(at + 1, len(argv) + 1):
            taken = found
            for word in argv[at:end]:
                taken = _add(taken, value, word)
            yield from _walk(items, index + 1, argv, end, taken)
    elif kind == "optional":
        for inner, end in _walk(value, 0, argv, at, found):
            yield from _walk(items, index + 1, argv, end, inner)
        yield from _walk(items, index + 1, argv, at, found)
    elif kind == "repeat":
        for inner, end in _walk(value, 0, argv, at, found):
            if end > at:
                yield from _walk(items, index, argv, end, inner)
        yield from _walk(items, index + 1, argv, at, found)
