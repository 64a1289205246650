"""The secrets file of a file-storage cluster on a disk that fills up, in the stand-in host."""

import json

from harness.program import BIN

CORVELADM = str(BIN / "corveladm")
IMAGE = "00000000-0000-4000-8000-000000000001"
CN = "11111111-1111-4111-8111-111111111111"
DISK = "/tmp/small"
# A tmpfs of a few pages, mounted with the mount call itself: the host's `mount` is a fake.
MOUNT = f"""
import ctypes, os
os.makedirs("{DISK}")
libc = ctypes.CDLL(None, use_errno=True)
if libc.mount(b"tmpfs", b"{DISK}", b"tmpfs", 0, b"size=8k,mode=0700") != 0:
    raise OSError(ctypes.get_errno(), "mount")
"""


def corveladm(host, *words, **options):
    return host.run([CORVELADM, *words], env={"HOME": "/tmp"}, **options)


def test_a_full_disk_leaves_no_secrets_file_and_a_second_run_provisions(standin_host, api):
    host = standin_host
    host.run(["/usr/bin/python3", "-c", MOUNT]).ok()
    host.run(["/bin/sh", "-c", f"head -c 1048576 /dev/zero > {DISK}/filler; true"]).ok()

    out = f"{DISK}/secrets.json"
    corveladm(host, "infra", "dorvafs", "secrets-init", "--out", out).fails(
        1, "write", "No space left on device")
    assert host.run(["/bin/ls", "-A", DISK]).ok().out == "filler\n"

    host.run(["/bin/rm", f"{DISK}/filler"]).ok()
    corveladm(host, "infra", "dorvafs", "secrets-init", "--out", out).ok()
    assert host.run(["/usr/bin/stat", "-c", "%a", out]).ok().out == "600\n"
    assert json.loads(host.run(["/bin/cat", out]).ok().out)["fs_root_key_id"] == "root-1"

    api.add("CnView", hostname="cn-a", server_uuid=CN)
    api.reply("certificate_bootstrap_token_create", {"token": "tok-1"}, status=201)
    host.run(["/bin/sh", "-c", "printf 'fdb-secret\\n' > /tmp/fdb"]).ok()
    corveladm(host, "infra", "dorvafs", "master", "provision", "--target-cn", "cn-a",
              "--image", IMAGE, "--control-ip", "10.0.0.5", "--netmask", "255.255.255.0",
              "--gateway", "10.0.0.1", "--secrets-file", out, "--domain", "dc.example",
              "--corveld-url", "https://corveld.dc", "--fdb-peers", "10.0.0.3",
              "--fdb-secret-file", "/tmp/fdb", "--no-wait",
              "--endpoint", host.reach(api), "--api-key", api.token).ok()
    metadata = api.call("infra_zone_provision_create").json["spec"]["customer_metadata"]
    assert "fdb-secret" in metadata.values()
