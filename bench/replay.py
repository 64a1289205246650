"""Canned replies, so that the server is not what is measured."""

import threading
import time
import urllib.request

from standins import Reply
from standins.authority import authority
from standins.server import Listener


class Replay:
    """Asks a stand-in once for each target, and from then on answers from memory."""

    def __init__(self, api, https=False, delay=0):
        self._api = api
        self._delay = delay
        self._replies = {}
        self._listener = Listener(self._answer, tls=authority().server_context if https else None)
        self.url = f"{'https' if https else 'http'}://127.0.0.1:{self._listener.port}"
        self.calls = []  # the target of each request, and what identifies its connection

    def _answer(self, call):
        self.calls.append((call.target, threading.current_thread()))
        if call.target not in self._replies:
            self._replies[call.target] = self._fetch(call)
        if self._delay:
            time.sleep(self._delay)
        return self._replies[call.target]

    def _fetch(self, call):
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        direct.addheaders = [("Authorization", f"Bearer {self._api.token}")]
        direct.addheaders += self._api.required_headers.items()
        with direct.open(self._api.url + call.target) as reply:
            return Reply(reply.read(), reply.status, {"content-type": "application/json"})
