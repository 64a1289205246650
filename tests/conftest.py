"""The fixtures of the end-to-end tests. tests/README.md shows them by example."""

import signal

import pytest

from harness.program import Corveladm, Program
from standins import StandIn
from standins.channel_host import ChannelHost
from standins.host import StandinHost
from standins.identity.realms import add_system_realm
from standins.oidc import Provider

_STANDINS = pytest.StashKey[list]()


def pytest_configure():
    """Under nohup or in the background, the programs would inherit that these are ignored."""
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
        if signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, lambda *_: None)


@pytest.fixture
def standin(request):
    """Starts a stand-in: `standin("admin")`, or `standin()` for one with only its own routes."""
    started = request.node.stash.setdefault(_STANDINS, [])

    def start(service=None):
        started.append(StandIn(service))
        return started[-1]

    yield start
    for service in started:
        service.close()


@pytest.fixture
def standin_host():
    """A sandbox that stands in for the platform's host; see standins/host/README.md."""
    host = StandinHost()
    yield host
    host.close()


@pytest.fixture
def channel_host():
    """A release channel host on loopback HTTPS, signing with the build's test publisher key."""
    host = ChannelHost()
    yield host
    host.close()


@pytest.fixture
def api(standin):
    """The control plane."""
    return standin("admin")


@pytest.fixture
def identity(standin, api):
    """The identity service. It accepts the same bearers as the control plane."""
    service = standin("identity")
    service.token, service.tokens = api.token, api.tokens
    return service


@pytest.fixture
def system_realm(cli, identity):
    """The fleet's realm in the identity service, with `cli` signed in through it."""
    realm = add_system_realm(identity)
    cli.sign_in(identity, realm)
    return realm


@pytest.fixture
def oidc(identity):
    """An independent OpenID provider as the System realm, in front of the identity service."""
    with Provider(behind=identity.url) as provider:
        yield provider


@pytest.fixture
def cli(api, tmp_path):
    """`corveladm`, signed in to the control plane."""
    runner = Corveladm(tmp_path / "home", api)
    yield runner
    runner.close()


@pytest.fixture
def program(tmp_path):
    """Any other of our programs: `program("oauth-probe")`."""
    runners = []

    def find(name):
        runners.append(Program(name, tmp_path / "home"))
        return runners[-1]

    yield find
    for runner in runners:
        runner.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Fails a test in which the description was broken, and shows the calls of a failed one."""
    report = (yield).get_result()
    if call.when != "call":
        return

    services = item.stash.get(_STANDINS, [])
    violations = "\n".join(line for service in services for line in service.violations)
    if violations and report.passed:
        report.outcome, report.longrepr = "failed", violations
    elif violations:
        report.sections.append(("Breaches of the API description", violations))

    if report.failed and (calls := [c for service in services for c in service.calls()]):
        report.sections.append(("Last calls to the stand-ins", "\n".join(map(repr, calls[-30:]))))
