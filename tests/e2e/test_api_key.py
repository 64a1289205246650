"""API keys."""

import re

from standins import timestamp


def test_an_api_key_is_minted_only_when_its_secret_can_be_shown(cli, api):
    cli("api-key create --output secrte").fails(2, 'unknown field "secrte"')
    assert not api.calls()

    api.reply("current_user_api_key_create", {"secret": "cvl_once"})
    shown = cli("api-key create --scope read-only --output secret,bound_to_cn")
    assert shown.lines == ["secret       cvl_once", "bound_to_cn  -"]
    assert cli("api-key create -j --description", "").json["secret"] == "cvl_once"

    labelled, blank = (call.json for call in api.calls())
    assert labelled["scope"] == "read_only"
    assert re.fullmatch(r"Created by corveladm 0.4.0 on [-\d]+ [:\d]+ UTC", labelled["description"])
    assert blank == {"description": "", "scope": "full"}


def test_api_keys_list_newest_first_and_go_by_description(cli, api):
    old = api.add("ApiKeyView", description="ci", created_at=timestamp(days=-9))
    new = api.add("ApiKeyView", description="backup", created_at=timestamp(days=-1))
    assert cli("api-key ls").column("DESCRIPTION") == ["backup", "ci"]

    assert f"delete api key {old['id']}" in cli("api-key rm ci -y").ok().err
    assert api.all("ApiKeyView") == [new]

    api.forget_calls()
    cli("api-key delete -y", new["id"]).ok()
    assert [call.method for call in api.calls()] == ["DELETE"]
