"""Prints the URLs that botocore presigns, one a line, at 2026-01-02T03:04:05Z.

Arguments: the endpoint, then an operation, a lifetime and a key (or "") for each URL.
"""

import datetime
import sys
from unittest import mock

import botocore.config
import botocore.session


class Frozen(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return cls(2026, 1, 2, 3, 4, 5)


endpoint, *rest = sys.argv[1:]
s3 = botocore.session.Session().create_client(
    "s3",
    endpoint_url=endpoint,
    region_name="dc-1",
    aws_access_key_id="AK+1",
    aws_secret_access_key="se/cret",
    config=botocore.config.Config(signature_version="s3v4", s3={"addressing_style": "path"}),
)

with mock.patch("botocore.auth.datetime.datetime", Frozen):
    for operation, ttl, key in zip(rest[0::3], rest[1::3], rest[2::3]):
        params = {"Bucket": "images", **({"Key": key} if key else {})}
        print(s3.generate_presigned_url(operation, params, ExpiresIn=int(ttl)))
