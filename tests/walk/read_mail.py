#!/usr/bin/env python3
# A mail message as its recipient reads it, by Python's own email package: the walk checks the program's
# mail against a reader that is not the program's.
import base64
import email
import json
import sys
from email import policy

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
out = {"subject": str(msg.get("Subject", "")), "from": str(msg.get("From", "")),
       "to": [str(a) for a in msg.get_all("To", [])], "text": "", "attachments": []}
for part in msg.walk():
    if part.is_multipart():
        continue
    name = part.get_filename()
    payload = part.get_payload(decode=True) or b""
    if name or part.get_content_disposition() == "attachment":
        out["attachments"].append({"name": name or "", "data": base64.b64encode(payload).decode()})
    elif part.get_content_maintype() == "text":
        out["text"] += payload.decode(part.get_content_charset() or "utf-8", "replace")
print(json.dumps(out))
