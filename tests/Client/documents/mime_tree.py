#!/usr/bin/env python3
# Reads a MIME message with Python's own email package and prints its shape as JSON, so that the tests
# check the client's messages against a parser that is not theirs.
import email
import json
import sys
from email import policy


def describe(part):
    d = {"type": part.get_content_type()}
    for h in ("Content-ID", "Content-Transfer-Encoding"):
        if part.get(h) is not None:
            d[h] = str(part.get(h))
    disp = part.get_content_disposition()
    if disp:
        d["disposition"] = disp
    if part.get_filename():
        d["filename"] = part.get_filename()
    if part.is_multipart():
        d["parts"] = [describe(p) for p in part.iter_parts()]
        t = part.get_param("type")
        if t:
            d["param_type"] = t
    else:
        payload = part.get_payload(decode=True) or b""
        d["size"] = len(payload)
        if part.get_content_maintype() == "text":
            d["text"] = payload.decode(part.get_content_charset() or "utf-8")
        else:
            d["hex"] = payload[:64].hex()
    return d


with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
out = describe(msg)
out["headers"] = {k: str(v) for k, v in msg.items()}
out["defects"] = [type(x).__name__ for p in msg.walk() for x in p.defects]
print(json.dumps(out))
