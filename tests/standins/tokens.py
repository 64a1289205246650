"""The token pairs that both services hand out."""

from .values import new_id, timestamp


def issue_tokens(api, access_seconds=3600, refresh_seconds=86400):
    """A new pair of tokens. One whose life is not positive is not accepted."""
    access, refresh = f"access-{new_id()}", f"refresh-{new_id()}"
    if access_seconds > 0 and api.tokens is not None:
        api.tokens.add(access)
    if refresh_seconds > 0:
        api.state.refresh_tokens.add(refresh)
    return {
        "access_token": access,
        "refresh_token": refresh,
        "access_expires_at": timestamp(seconds=access_seconds),
        "refresh_expires_at": timestamp(seconds=refresh_seconds),
    }
