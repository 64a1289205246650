"""A throw-away certificate authority, and the server certificate that it signs for loopback."""

import functools
import ipaddress
import ssl
import tempfile
from datetime import datetime, timedelta, timezone
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec

_PEM = serialization.Encoding.PEM


def _name(text):
    return x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, text)])


def _subject_name(text):
    try:
        return x509.IPAddress(ipaddress.ip_address(text))
    except ValueError:
        return x509.DNSName(text)


class Authority:
    """A new authority, or the one whose certificate and key are in these files."""

    def __init__(self, certificate=None, key=None):
        self._folder = tempfile.TemporaryDirectory(prefix="corvel-ca-")
        self.file = Path(self._folder.name) / "ca.pem"
        if certificate:
            loaded = x509.load_pem_x509_certificate(Path(certificate).read_bytes())
            self._name = loaded.subject
            self._key = serialization.load_pem_private_key(Path(key).read_bytes(), None)
            self.file.write_bytes(loaded.public_bytes(_PEM))
            return
        self._name = _name("Stand-in authority")
        self._key = ec.generate_private_key(ec.SECP256R1())
        self.file.write_bytes(self._sign(self._name, self._key, x509.BasicConstraints(True, None)))

    @functools.cached_property
    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.server_identity)
        return context

    @functools.cached_property
    def server_identity(self):
        """A file of the loopback certificate and its key, for servers that are not ours."""
        return self.identity_for(("localhost", "127.0.0.1"))

    @functools.cache
    def identity_for(self, names):
        """A file of a certificate for these host names and addresses, and its key."""
        key = ec.generate_private_key(ec.SECP256R1())
        hosts = [_subject_name(name) for name in names]
        certificate = self._sign(_name(names[0]), key, x509.SubjectAlternativeName(hosts))
        plain = key.private_bytes(
            _PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()
        )

        identity = self.file.with_name(f"server-{'_'.join(names)}.pem")
        identity.write_bytes(certificate + plain)
        return identity

    @functools.cache
    def context_for(self, names):
        """A server context that presents the certificate for these names."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.identity_for(tuple(names)))
        return context

    def _sign(self, subject, key, extension):
        now = datetime.now(timezone.utc)
        builder = (
            x509.CertificateBuilder()
            .subject_name(subject)
            .issuer_name(self._name)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - timedelta(days=1))
            .not_valid_after(now + timedelta(days=1))
            .add_extension(extension, critical=isinstance(extension, x509.BasicConstraints))
        )
        return builder.sign(self._key, hashes.SHA256()).public_bytes(_PEM)


@functools.cache
def authority():
    return Authority()
