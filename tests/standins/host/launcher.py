"""Builds a host folder and runs a program in a sandbox over it.

A host folder H holds root/ (the folders bound at /zones, /bpool, /opt, /var, /etc, /root, /usbkey, /mnt
and /tmp, and the device folders), fake/ (the fake tools' state, call log and zone events, seen
inside at /.corvel-fake) and overlay/usr, the symlinks to the fake tool that lie over /usr.

Inside, the program is root of a user namespace of its own, with every namespace unshared: it may
change H and nothing else. The root is a read-only tmpfs, /usr is a read-only overlay, and the
file /.corvel-standin holds a token that only CORVEL_STANDIN repeats, which is how the programs'
host gate knows where it is. Run as root, the launcher first gives H to the unprivileged uid
65534 and becomes it, so that not even a way out of the namespace finds root behind it.
"""

import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[2]
FAKE = HERE / "fake"
NOBODY = 65534

ROOT_FOLDERS = ("zones", "bpool", "opt", "var", "etc", "root", "usbkey", "mnt", "tmp")
DEVICE_FOLDERS = ("dsk", "rdsk", "zvol/dsk", "zvol/rdsk", "lofi", "rlofi")
ETC_COPIES = ("passwd", "group", "hosts", "nsswitch.conf", "ld.so.cache", "localtime")
# What a browser in the host reads of /etc: the fonts' configuration and the chromium launcher's.
ETC_READ_ONLY = ("ssl", "fonts", "chromium.d")
# Our folders that the host sees read-only at their own paths: the build, the tests, and the
# installer page with its packages, for the browser tests that run inside.
OUR_FOLDERS = ("build", "tests", "services/corvel-setupd/web")
PASSED_ON = ("ASAN_", "LSAN_", "UBSAN_", "TSAN_", "GTEST_")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def tool_paths():
    """The overlay's links, from the fake's own table: (path under /usr, what it points to)."""
    sys.path.insert(0, str(FAKE))
    try:
        import registry
        import tools

        tools.load_all()
    finally:
        sys.path.remove(str(FAKE))
    program = FAKE / "corvel-fake"
    links = [(path, program) for paths in registry.PATHS.values() for path in paths]
    links += [(path, Path(real)) for path, real in registry.REAL.values()]
    return links


def temporary_host():
    """A new host folder. As root it must be one that uid 65534 can reach, whatever TMPDIR says."""
    import tempfile

    return Path(tempfile.mkdtemp(prefix="corvel-host-", dir="/tmp" if os.geteuid() == 0 else None))


def prepare(host):
    """Lays out a host folder; one that is laid out already is left as it is."""
    host = Path(host)
    if (host / "fake").is_dir():
        return host
    import shutil

    for name in ROOT_FOLDERS:
        (host / "root" / name).mkdir(parents=True, exist_ok=True)
    for name in DEVICE_FOLDERS:
        (host / "root" / "dev" / name).mkdir(parents=True, exist_ok=True)
    for name in ("run", "tmp", "svc/log"):
        (host / "root" / "var" / name).mkdir(parents=True, exist_ok=True)
    (host / "root" / "tmp").chmod(0o1777)
    for name in ETC_COPIES:
        if os.path.exists(f"/etc/{name}"):
            shutil.copy(f"/etc/{name}", host / "root" / "etc" / name)
    for name in ETC_READ_ONLY:
        (host / "root" / "etc" / name).mkdir(exist_ok=True)
    for path, target in tool_paths():
        link = host / "overlay" / path.lstrip("/")
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(target)
    (host / "fake").mkdir()
    for name in ("calls.jsonl", "zone-events.jsonl", "state.lock"):
        (host / "fake" / name).touch()
    return host


def reachable(folder):
    """Whether uid 65534 may pass through every folder above `folder`."""
    return all(os.stat(parent).st_mode & 0o001 for parent in Path(folder).resolve().parents)


def give_away(host):
    """As root: H becomes uid 65534's, and must be within that user's reach."""
    if not reachable(host):
        sys.exit(f"enter: uid {NOBODY} cannot reach {host}: a folder above it is closed to others")
    if os.stat(host).st_uid == NOBODY:
        return  # given away at its first start; what a test adds from outside it gives away itself
    Path(host).chmod(0o755)
    for folder, names, files in os.walk(host):
        os.lchown(folder, NOBODY, NOBODY)
        for name in names + files:
            os.lchown(os.path.join(folder, name), NOBODY, NOBODY)


# Where a folder of ours that uid 65534 cannot reach (a checkout under a closed home) is shown to
# it: a tmpfs of a mount namespace of the launcher's own, so that nothing outside changes.
STAGE = Path("/mnt")

# Mounts the tmpfs, binds each SOURCE at its PLACE, then runs the rest: STAGE SOURCE PLACE ... -- ARGV
_STAGING = (
    'mount -t tmpfs -o mode=755 corvel-stage "$1" || exit 1; shift; '
    'while [ "$1" != -- ]; do mkdir -p "$2" && mount --bind "$1" "$2" || exit 1; shift 2; done; '
    'shift; exec "$@"'
)


def staged_folders():
    """Our folders that the sandbox binds, each with the place it is bound from."""
    folders = {REPO / name: REPO / name for name in OUR_FOLDERS if (REPO / name).is_dir()}
    if os.geteuid() == 0:
        for folder in folders:
            if not reachable(folder):
                folders[folder] = STAGE / folder.name
    return folders


def staging(folders):
    """The command that shows the unreachable folders at their stage, if there are any."""
    moved = [(folder, place) for folder, place in folders.items() if folder != place]
    if not moved:
        return []
    pairs = [str(path) for pair in moved for path in pair]
    return [
        "unshare",
        "--mount",
        "--propagation",
        "private",
        "--",
        "sh",
        "-c",
        _STAGING,
        "sh",
        str(STAGE),
        *pairs,
        "--",
    ]


def bwrap_argv(host, token_fd, argv, env=(), folders=None):
    host = Path(host).resolve()
    root = host / "root"
    args = [
        "bwrap",
        "--unshare-all",
        "--unshare-user",
        "--uid",
        "0",
        "--gid",
        "0",
        "--cap-add",
        "ALL",
        "--die-with-parent",
        "--clearenv",
        "--new-session",
        "--tmpfs",
        "/",
        "--overlay-src",
        "/usr",
        "--overlay-src",
        str(host / "overlay" / "usr"),
        "--ro-overlay",
        "/usr",
        "--symlink",
        "usr/bin",
        "/bin",
        "--symlink",
        "usr/sbin",
        "/sbin",
        "--symlink",
        "usr/lib",
        "/lib",
        "--symlink",
        "usr/lib64",
        "/lib64",
    ]
    for name in ROOT_FOLDERS:
        args += ["--bind", str(root / name), f"/{name}"]
    for name in ETC_READ_ONLY:
        args += ["--ro-bind-try", f"/etc/{name}", f"/etc/{name}"]
    args += ["--proc", "/proc", "--dev", "/dev"]
    for name in DEVICE_FOLDERS:
        if "/" not in name:
            args += ["--bind", str(root / "dev" / name), f"/dev/{name}"]
    args += ["--bind", str(root / "dev" / "zvol"), "/dev/zvol"]
    args += ["--bind", str(host / "fake"), "/.corvel-fake"]
    for folder, place in (staged_folders() if folders is None else folders).items():
        args += ["--ro-bind", str(place), str(folder)]
    # A program of ours from elsewhere (another build folder) is seen at its own path too.
    program = Path(argv[0]).resolve()
    if (
        Path(argv[0]).is_absolute()
        and program.exists()
        and not any(
            program.is_relative_to(f) for f in (*(REPO / n for n in OUR_FOLDERS), Path("/usr"))
        )
    ):
        args += ["--ro-bind", str(program.parent), str(program.parent)]
    args += [
        "--ro-bind-data",
        str(token_fd),
        "/.corvel-standin",
        "--remount-ro",
        "/",
        "--chdir",
        "/root",
    ]
    return args


def environment(token, extra=()):
    variables = {
        "PATH": PATH,
        "HOME": "/root",
        "LANG": "C.UTF-8",
        "CORVEL_STANDIN": token,
        "CORVEL_FAKE_HOME": str(FAKE),
    }
    # A sanitizer's or a test runner's settings reach the program as they would outside.
    variables.update({k: v for k, v in os.environ.items() if k.startswith(PASSED_ON)})
    variables.update(dict(extra))
    args = []
    for key, value in variables.items():
        args += ["--setenv", key, value]
    return args


def command(host, argv, env=()):
    """The command line that runs argv in the sandbox over `host`, and the token to feed it."""
    token = os.urandom(16).hex()
    read_end, write_end = os.pipe()
    os.write(write_end, token.encode())
    os.close(write_end)
    os.set_inheritable(read_end, True)
    wrapper = []
    folders = staged_folders()
    if os.geteuid() == 0:
        give_away(host)
        wrapper = staging(folders)
        wrapper += ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    sandbox = bwrap_argv(host, read_end, argv, env, folders)
    return wrapper + sandbox + environment(token, env) + ["--", *argv], read_end
