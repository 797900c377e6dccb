#!/usr/bin/env python3
"""Writes the seed rule sets shipped in assets/rules.

A rule-set file is the magic "SRS", a format version byte, then a zlib
stream: the number of rules (uvarint), and per rule its type (0: plain),
its items (an item type byte and its values; 3 is a list of domain
keywords: a uvarint count, then each text as a uvarint length and its
bytes), the end mark 0xFF and the invert flag (one byte).

The seeds only give the core a valid local file on the first start; their
keywords are reserved names that match nothing, and the first download
replaces them with the real lists.
"""
import pathlib
import sys
import zlib

VERSION = 1
ITEM_DOMAIN_KEYWORD = 3
ITEM_FINAL = 0xFF


def uvarint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def text(s):
    data = s.encode("utf-8")
    return uvarint(len(data)) + data


def keyword_rule(keywords):
    body = bytearray([0, ITEM_DOMAIN_KEYWORD])
    body += uvarint(len(keywords))
    for k in keywords:
        body += text(k)
    body += bytes([ITEM_FINAL, 0])
    return bytes(body)


def rule_set(rules):
    payload = uvarint(len(rules)) + b"".join(rules)
    return b"SRS" + bytes([VERSION]) + zlib.compress(payload, 9)


SEEDS = {
    "sites.srs": ["sites.seed.invalid"],
    "ads.srs": ["ads.seed.invalid"],
    "private.srs": ["private.seed.invalid"],
}

if __name__ == "__main__":
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent)
    for name, keywords in SEEDS.items():
        (folder / name).write_bytes(rule_set([keyword_rule(keywords)]))
