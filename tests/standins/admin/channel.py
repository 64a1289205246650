"""The cluster's channel-signing key: made on first use, and used to sign what it is given."""

import base64
import binascii
import subprocess
import tempfile
from pathlib import Path

from .. import Refusal
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.channel_key = None


def channel_key(api):
    """The folder of the key pair, made when it is first asked for."""
    if api.state.channel_key is None:
        folder = tempfile.TemporaryDirectory(prefix="corvel-dc-channel-")
        subprocess.run(
            ["minisign", "-G", "-W", "-p", "key.pub", "-s", "key.sec"],
            cwd=folder.name, check=True, capture_output=True,
        )
        api.state.channel_key = folder
    return Path(api.state.channel_key.name)


def sign_with_channel_key(api, payload):
    """The text of a .minisig file over `payload`, made with the cluster's key."""
    folder = channel_key(api)
    data = folder / "payload"
    data.write_bytes(payload)
    subprocess.run(
        ["minisign", "-S", "-s", folder / "key.sec", "-m", data, "-x", folder / "payload.minisig"],
        check=True, capture_output=True,
    )
    return (folder / "payload.minisig").read_text()


@behaviour.on("channel_signing_key_ensure")
def ensure_key(api, call):
    return {"public_key": (channel_key(api) / "key.pub").read_text()}


@behaviour.on("channel_sign")
def sign(api, call):
    try:
        payload = base64.b64decode(call.json["payload_base64"], validate=True)
    except binascii.Error as error:
        raise Refusal(400, f"payload_base64: {error}") from None
    return {"signature": sign_with_channel_key(api, payload)}
