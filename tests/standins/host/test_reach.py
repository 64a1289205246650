"""Stand-in services of the test, reached from inside the host over a joined Unix socket."""

FETCH = """
import ssl, sys, urllib.request
context = ssl.create_default_context(cafile=sys.argv[2]) if len(sys.argv) > 2 else None
print(urllib.request.urlopen(sys.argv[1], context=context).status)
"""


def fetch(host, url, *ca):
    return host.run(["/usr/bin/python3", "-c", FETCH, url, *ca])


def test_a_service_answers_inside_over_http_and_over_tls_by_name(standin_host, standin):
    service = standin()
    service.route("GET", "/hello", {"hello": "inside"})
    plain = standin_host.reach(service)
    assert plain == "http://127.0.0.1:80"
    assert fetch(standin_host, f"{plain}/hello").ok().out == "200\n"

    named = standin_host.reach(service, address="10.1.2.3", port=443, names=("id.dc.example",))
    assert named == "https://id.dc.example"
    answered = fetch(standin_host, f"{named}/hello", standin_host.ca_inside)
    assert answered.ok().out == "200\n"
    assert len(service.calls()) == 2


def test_a_name_the_certificate_does_not_carry_is_refused(standin_host, standin):
    service = standin()
    standin_host.reach(service, port=8443, names=("id.dc.example",))
    refused = fetch(standin_host, "https://127.0.0.1:8443/", standin_host.ca_inside)
    assert refused.code != 0 and "CERTIFICATE_VERIFY_FAILED" in refused.err
