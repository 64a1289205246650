"""What the command tree cannot tell the sweep."""

# Commands that talk to no server.
OFFLINE = {
    "api-version",
    "completion",
    "env",
    "image nocloud-vendors",
    "image nocloud-versions",
    "llms-full.txt",
    "llms.txt",
    "logout",
    "setup apply",
    "setup bootstrap",
    "storage deploy plan",
}

# Commands that work on this machine's own zones, refused anywhere but on the platform or in the
# stand-in host, where their own tests run them (e2e/test_fdb_break_glass.py, test_silo_trust.py,
# test_fdb_tls_cutover.py, test_setup_host.py).
ON_THE_HOST = {
    "fdb configure",
    "fdb coordinators",
    "fdb tls cutover",
    "fdb tls preflight",
    "fdb tls revert",
    "fdb tls verify",
    "identity issuer rename",
    "identity silo-trust list",
    "identity silo-trust set",
    "setup converge",
    "setup destroy",
}

# Commands that draw a screen once the server has answered.
INTERACTIVE = {"intent edit"}

_CUSTOMER = (
    "--name a --country de --currency eur --customer-email a@b.example --invoicing-email a@b.example"
)
_PASSWORD = "--endpoint {ENDPOINT} --username operator --password-stdin"
_SETUP = "--answers answers.json --facts facts.json --dry-run"

# Words for commands whose needed arguments are not enough, or whose values no sample suits.
# {NAME} is a name of the scene. A hint that begins with a positional gives all the positionals.
# Each entry of a list is swept by itself.
HINTS = {
    "auth ssh-key add": "--public-key 'ssh-ed25519 AAAA'",
    "cn approve": "K7Q-4MX",
    "cn boot policy set": "--auto-enroll false",
    "cn exec": "{CN} -- true",
    "cn label unset": "{CN} gpu",
    "cn reservoir set": "--percent 0.5",
    "cn root-password": "--clear",
    "cn sandbox set": "--max 1",
    "cn traits set": "{CN} rack=a",
    "cn traits unset": "{CN} gpu",
    "channel import": "--image-dir dist --s3-endpoint {ENDPOINT} --access-key AK --secret-key SK",
    "config get": "{SETTING}",
    "config reset": "{SETTING}",
    "config set": "{SETTING} 30",
    "configure": [_PASSWORD, "--silo {SILO} --tenant {TENANT} --project {PROJECT}"],
    "disk resize": "--size-bytes 1099511627776",
    "find": ["{INSTANCE}", "10.9.0.1"],
    "fdb configure": "--redundancy double",
    "fdb coordinators": "10.0.0.31:4500 10.0.0.32:4500 10.0.0.33:4500",
    "fdb decommission": "corvel-notifyd9",
    "fdb approvals standing close": "--operation grow",
    "fdb approvals standing open": "--operation grow",
    "fdb approvals standing show": "--operation grow",
    "firewall-rule create": "--action allow --direction inbound",
    "identity client create custom": "--grant device_code --scope openid --show-secret",
    "identity client create portal": "--redirect-uri https://portal.example/cb --secret-file secret",
    "identity client create registrar": "--secret-file secret",
    "identity client rotate-secret": ["corvel-admin", "--silo {SILO} --secret-file secret"],
    "identity client show": "--silo {SILO}",
    "identity client update": "--add-scope email",
    "identity realm set-mfa-required": "true",
    "image fetch-nocloud": "ubuntu 24.04 --global",
    "image import": "{UPSTREAM_IMAGE}",
    "image nocloud-versions": "omnios",
    "image set-owner": "--global",
    "image upload": "--file image.zfs.gz",
    "instance create": "--cpu 1 --memory-bytes 1073741824",
    "instance migrate": ["--cold", "--watch"],
    "install": "--list",
    "intent propose": "--answers changed.json",
    "login": [_PASSWORD, "--sso --issuer {ISSUER}"],
    "meta get": "--scope instance --id {INSTANCE} --key sample",
    "infra notifyd provision": "--fdb-secret-file zone-secret --api-key-file zone-secret"
    " --producer-token-file zone-secret --mailgun-domain mg.example",
    "infra portal provision": "--client-secret-file zone-secret --fdb-secret-file zone-secret",
    "infra zone provision": "--spec zone-spec.json",
    "infra zone show": "corvel-notifyd9",
    "infra zone teardown": "corvel-notifyd9",
    "meta list": "--scope instance --id {INSTANCE}",
    "meta set": "--scope instance --id {INSTANCE}",
    "meta unset": "--scope instance --id {INSTANCE} --key sample",
    "metering billing catalog apply": "--file catalog.json",
    "metering billing catalog plan": "--file catalog.json",
    "metering billing catalog validate": "--file catalog.json",
    "metering billing customer create": _CUSTOMER,
    "metering billing export policy set": "--incomplete-action hold",
    "migration watch": "{ENDING_MIGRATION}",
    "pi stage": "--stamp 20260622T191148Z --platform-url http://mirror.example/p.tgz",
    "route create": "--destination 10.9.0.0/24 --target-blackhole",
    "setup apply": _SETUP,
    "setup bootstrap": _SETUP,
    "self-update": "--check",
    "silo identity provision": "--portal-url https://portal.example --secret-dir secrets",
    "silo limits set": "--vcpus 1",
    "silo package create": "--name other",
    "silo rename": "--name other",
    "silo signup-policy set": "--trial-days 1",
    "storage cluster add": "--name other --cluster-endpoint http://s.example --admin-token-stdin",
    "storage cluster bootstrap": "--spec bootstrap.json",
    # <IDENT> names the scene's infra zone elsewhere; a storage cluster is named "sample".
    "storage cluster show": "sample",
    "storage cluster health": "sample",
    "storage cluster set-presigner": "sample --access-key-id AK --secret-access-key-stdin",
    "storage cluster clear-presigner": "sample",
    "storage cluster set-public-s3-endpoint": "sample https://s3.example",
    "storage cluster clear-public-s3-endpoint": "sample",
    "storage cluster set-replication": "sample 3",
    "storage deploy apply": "--file new-plan.toml",
    "storage deploy export": "objects",
    "storage deploy plan": "--file plan.toml",
    "storage deploy replace": "--file plan.toml --node-id 1",
    "storage deploy status": "objects",
    "subnet create": "--ipv4-block 10.9.0.0/24",
    "system user-grant": "{USER_ID} system-read",
    "system user-revoke": "{USER_ID} system-read",
    "tenant idp set": "--client-secret-stdin",
    "tenant limits set": "--vcpus 1",
    "tenant project cap set": "--vcpus 1",
    "tenant ssh-key add": "--public-key 'ssh-ed25519 AAAA'",
    "user policy put": "--document {{}}",
    "user scoped-key create": "--scope bucket:read",
    "vpc create": "--ipv4-block 10.9.0.0/16",
    "workspace quota get": "{WORKSPACE}",
    "workspace quota set": "{WORKSPACE}",
}

# Operations that are not GETs, and change nothing.
READS = {
    *("billing_export_hold_preview", "cluster_intent_plan", "console_secret_rollout_plan"),
    *("fdb_decommission_plan", "fdb_grow_plan"),
}

_LABELS = {"cn_list", "system_image_list"}
_REPORT_SECTIONS = {
    *("cn_view", "image_view", "project_view", "silo_list", "silo_tenant_list", "ssh_key_view"),
    *("instance_disk_list", "instance_migration_list", "instance_nic_list"),
    *("subnet_view", "vpc_view"),
}

# Reads without which a command still does what it was asked.
DISPENSABLE = {
    "cn boot declared": {"cn_nic_tag_list", "nic_tag_list"},
    "cn show": {"fleet_capacity_view"},
    "find": _LABELS,
    "instance create": _LABELS,
    "instance list": _LABELS,
    "instance restart": _LABELS,
    "instance show": _LABELS | _REPORT_SECTIONS,
    "instance start": _LABELS,
    "instance stop": _LABELS,
    "login": {"realm_view"},
    "ls": _LABELS,
    "migration recover": {"migration_dorvablock_view"},
    "migration show": {"migration_dorvablock_view"},
    "silo package update": {"silo_package_list"},
    "versions": {"health_view"},
}

# Operations that a command asks again for minutes, to sit out a restart of the control plane.
PATIENT = {"identity client rotate-secret": {"operation_view"}}

# What a command rightly refuses when its replies carry escapes: tokens that no later command
# could send.
SPOILED_REFUSALS = {
    **{path: "the server sent a" for path in ("configure", "login")},
    # The registered image is found by the label of its step, which spoiling changes.
    "image fetch-nocloud": "operation has no register_image step",
    # The registered image store no longer agrees with the spec once its members are spoiled.
    "storage cluster bootstrap": "differs from the bootstrap spec",
}

# What a command rightly refuses when its replies hold every optional member.
FILLED_REFUSALS = {
    "fdb tls enable": "member(s) without a redeemed DC certificate bundle",
    "identity client rotate-secret": "accepted until previous-secret-expires-at",
    "image upload": "already has a source_url",
    "instance migrate": "answered 404 to GET /v1/system/migrations/",  # a made-up one is listed
    "intent approve": "was already approved",
    "intent propose": "blocking finding(s); nothing proposed",
    "migration recover": "applies only after the go",
}
