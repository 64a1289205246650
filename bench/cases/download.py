"""The download that images and agent bundles go through: a gigabyte in bounded memory."""

import atexit
import hashlib
import http.server
import shutil
import tempfile
import threading
from functools import partial
from pathlib import Path

from harness.program import BIN

from ..case import Row
from ..timing import Job

GIB = 1 << 30


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def large_download(cli, api):
    folder = Path(tempfile.mkdtemp(prefix="corvel-bench-download-"))
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    source = folder / "artifact"
    block = hashlib.sha512(b"corvel").digest() * (1 << 14)  # 1 MiB that does not compress away
    with source.open("wb") as out:
        for _ in range(GIB // len(block)):
            out.write(block)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    atexit.register(server.shutdown)

    url = f"http://127.0.0.1:{server.server_address[1]}/artifact"
    job = Job(cli, [BIN / "bench-download", url, str(GIB), folder / "copy"])
    expected = Job(cli, ["sha256sum", source]).output().split()[0]
    assert job.output() == expected + "\n", "the digest is sha256sum's"
    assert (folder / "copy").stat().st_size == GIB
    curl = Job(cli, ["curl", "-s", "-o", folder / "c", url])
    yield Row("a 1 GiB download, hashed", job, "`curl -o`", curl, most_mib=20, runs=3)


CASES = [large_download]
