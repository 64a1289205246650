"""A place in a YAML document that knows where it is, so that every complaint can say so."""


class DescriptionError(Exception):
    """The description is wrong, or uses a construct that the generator does not know."""


class Node:
    def __init__(self, value, file, path=()):
        self.value = value
        self.file = file
        self.path = path

    def error(self, message):
        return DescriptionError(f"{self.file}: {'.'.join(map(str, self.path))}: {message}")

    def __contains__(self, key):
        return key in self._as(dict)

    def __getitem__(self, key):
        if key not in self:
            raise self.error(f"`{key}` is missing")
        return Node(self.value[key], self.file, (*self.path, key))

    def get(self, key, default=None):
        """The plain value under a key."""
        return self._as(dict).get(key, default)

    def section(self, key):
        """The mapping under a key, which may be absent."""
        return Node(self.get(key, {}), self.file, (*self.path, key))

    def entries(self):
        """The keys of a mapping, each with its node."""
        for key in self._as(dict):
            if not isinstance(key, str):
                raise self.error(f"the key {key!r} is not a text; put it in quotes")
        return [(key, self[key]) for key in self.value]

    def elements(self):
        return [Node(each, self.file, (*self.path, i)) for i, each in enumerate(self._as(list))]

    def text(self):
        return self._as(str)

    def one_of(self, *choices):
        if self.value not in choices:
            raise self.error(f"{self.value!r} is none of {', '.join(map(repr, choices))}")
        return self.value

    def allow(self, *keys):
        """Refuses every other key, so that nothing in a description is silently ignored."""
        for key in self._as(dict):
            if key not in keys:
                raise self.error(f"`{key}` is not known here")

    def without(self, *keys):
        rest = {key: value for key, value in self._as(dict).items() if key not in keys}
        return Node(rest, self.file, self.path)

    def _as(self, kind):
        if not isinstance(self.value, kind):
            raise self.error(f"expected a {kind.__name__}, found {self.value!r}")
        return self.value
