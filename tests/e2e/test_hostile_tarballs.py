"""Tarballs that reach out of their folder or fill the disk, given to `self-update --image-dir`:
each is refused, or unpacked without what reaches out, and nothing outside the target changes."""

import os

import pytest

from harness.files import tarball
from standins.channel_host import candidate

OLD = "#!/bin/sh\necho old\n"


PROGRAM = ("file", "corveladm", candidate())

# (entries, the failure or None where the run succeeds without what reaches out)
CASES = {
    "a link at the top": (lambda o: [("symlink", "corveladm", str(o))], "points out of the folder"),
    "a link out, then a file through it": (
        lambda o: [("symlink", "d", str(o.parent)), ("file", "d/outside", "evil"), PROGRAM],
        "points out of the folder"),
    "a hard link out": (lambda o: [("hardlink", "corveladm", str(o))], "does not exist"),
    "a parent component": (lambda o: [("file", "../outside", "evil"), PROGRAM], None),
    "an absolute name": (lambda o: [("file", str(o), "evil"), PROGRAM], None),
    "devices": (lambda o: [("fifo", "pipe", ""), ("chr", "null", ""), PROGRAM], None),
    "a bomb": (lambda o: [("zeros", "corveladm", 1 << 30)], "the archive expands to more than"),
    # Passed over, but inflated all the same to reach the program.
    "a bomb passed over": (lambda o: [("zeros", "../big", 1 << 30), PROGRAM],
                           "the archive expands to more than"),
}


@pytest.mark.parametrize("case", CASES)
def test_a_hostile_tarball_reaches_nothing_outside(cli, case):
    install_dir = cli.home / "opt"
    install_dir.mkdir()
    (install_dir / "corveladm").write_text(OLD)
    (install_dir / "corveladm").chmod(0o755)
    outside = cli.home / "outside"
    outside.write_text("private")
    outside.chmod(0o600)
    images = cli.home / "images"
    images.mkdir()
    entries, failure = CASES[case]
    (images / "corveladm-9.tar.gz").write_bytes(tarball(entries(outside)))

    before = _tree(cli.home)
    run = cli("self-update --image-dir", images, "--install-dir", install_dir)
    if failure:
        run.fails(1, failure)
        assert (install_dir / "corveladm").read_text() == OLD
        assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]
    else:
        run.ok()
        assert (install_dir / "corveladm").read_text() == candidate()
    assert outside.read_text() == "private"
    assert os.stat(outside).st_mode & 0o7777 == 0o600
    assert _tree(cli.home) == before
    assert not list((cli.home / "tmp").iterdir())


def _tree(home):
    """Every path outside the install folder, with its mode and contents."""
    tree = {}
    for folder, folders, files in os.walk(home):
        folders[:] = [name for name in folders if name != "opt"]
        for name in files + folders:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            contents = open(path, "rb").read() if os.path.isfile(path) else None
            tree[path] = (status.st_mode, contents)
    return tree
