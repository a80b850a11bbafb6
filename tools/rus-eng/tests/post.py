#!/usr/bin/env python3
"""Posts standard input as the program's translation form to the local service on loopback.

usage: post.py PORT SL TL OUT  -- writes "STATUS TRANSLATION" (the answer's KOI8-R decoded) to OUT
"""
import http.client
import json
import sys
import urllib.parse

port, sl, tl, out = sys.argv[1:5]
text = sys.stdin.buffer.read().decode("utf-8")
body = urllib.parse.urlencode({"text": text, "sl": sl, "tl": tl})
c = http.client.HTTPConnection("127.0.0.1", int(port), timeout=30)
c.request("POST", "/translate_a/t", body, {"Content-Type": "application/x-www-form-urlencoded"})
r = c.getresponse()
data = r.read()
result = "%d " % r.status
if r.status == 200:
    result += "".join(s["trans"] for s in json.loads(data.decode("koi8-r"))["sentences"])
with open(out, "w", encoding="utf-8") as f:
    f.write(result)
