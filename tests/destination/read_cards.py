#!/usr/bin/env python3
"""Prints every card of an address book as JSON, read with vobject rather than Korvex's own parser.

Usage: read_cards.py COLLECTION_URL NETRC_FILE [CA_FILE]
"""
import json
import netrc
import ssl
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

import vobject

QUERY = b"""<?xml version="1.0" encoding="utf-8"?>
<C:addressbook-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
  <D:prop><D:getetag/><C:address-data/></D:prop>
</C:addressbook-query>"""


def fetch(url, netrc_file, ca_file):
    request = urllib.request.Request(url, data=QUERY, method="REPORT",
                                     headers={"Depth": "1", "Content-Type": "application/xml; charset=utf-8"})
    host = urllib.parse.urlsplit(url).hostname
    auth = netrc.netrc(netrc_file).authenticators(host)
    handlers = []
    if auth:
        passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
        passwords.add_password(None, url, auth[0], auth[2])
        handlers.append(urllib.request.HTTPBasicAuthHandler(passwords))
    if ca_file:
        handlers.append(urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=ca_file)))
    with urllib.request.build_opener(*handlers).open(request) as answer:
        return answer.read()


def card_json(text):
    card = vobject.readOne(text)
    out = {}
    for name, lines in card.contents.items():
        values = []
        for line in lines:
            value = line.value
            if name == "n":
                value = [value.family, value.given, value.additional, value.prefix, value.suffix]
            elif name == "adr":
                value = [value.street, value.city, value.region, value.code, value.country]
            elif isinstance(value, list):
                value = list(value)
            elif not isinstance(value, str):
                value = str(value)
            values.append({"value": value, "params": {k: v for k, v in line.params.items()}})
        out[name] = values
    return out


def main():
    url, netrc_file = sys.argv[1], sys.argv[2]
    ca_file = sys.argv[3] if len(sys.argv) > 3 else None
    tree = ET.fromstring(fetch(url, netrc_file, ca_file))
    cards = []
    for data in tree.iter("{urn:ietf:params:xml:ns:carddav}address-data"):
        if data.text:
            cards.append(card_json(data.text))
    json.dump(cards, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
