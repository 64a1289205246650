"""An OpenID provider that we did not write (npm's oidc-provider), on the identity service's routes.

    job = cli.spawn("login --sso --issuer", oidc.issuer)
    oidc.approve()                  # or deny(), or expire(); each waits for a device to ask
    job.wait().ok()

It knows the public client "corveladm", asks devices to poll every second, and replaces a refresh
token each time it is used.
"""

import json
import subprocess
import threading
from pathlib import Path

SYSTEM_REALM = "00000000-0000-4000-8000-000000000000"
CLIENT_ID = "corveladm"
SCOPES = ["openid", "profile", "email", "offline_access", "admin"]
PATIENCE = 60  # seconds


class Provider:
    """Serves the realm, and passes every other path on to the service at the URL `behind`."""

    def __init__(self, behind):
        settings = {"realm": SYSTEM_REALM, "client": CLIENT_ID, "scopes": SCOPES, "behind": behind}
        self._process = subprocess.Popen(
            ["node", Path(__file__).with_name("provider.mjs"), json.dumps(settings)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        )
        self.url = self._ask("url")
        self.issuer = f"{self.url}/realms/{SYSTEM_REALM}"

    def approve(self, user_code=None, account="operator", scope=None):
        """Decides a code (by default the oldest open one). `scope` grants less than was asked."""
        self._ask("approve", user_code=user_code, account=account, scope=scope)

    def deny(self, user_code=None):
        self._ask("deny", user_code=user_code)

    def expire(self, user_code=None):
        self._ask("expire", user_code=user_code)

    def account_of(self, access_token):
        """Whose live access token this is, or None."""
        return self._ask("account_of", token=access_token)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._process.kill()
        self._process.communicate()

    def _ask(self, action, **arguments):
        watchdog = threading.Timer(PATIENCE, self._process.kill)
        watchdog.start()
        try:
            print(json.dumps({"action": action, **arguments}), file=self._process.stdin, flush=True)
            line = self._process.stdout.readline()
        finally:
            watchdog.cancel()
        assert line, f"the provider did not answer {action} {arguments}"
        return json.loads(line)
