# SPDX-License-Identifier: GPL-2.0-or-later
"""The failure of a guest case."""


class CaseFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)
