#!/usr/bin/env bash
# Adds deb-src entries that mirror the machine's own apt sources (same URIs, suites, components and
# Signed-By), so that `apt-get source` can fetch Debian's source packages. The entries are derived
# at run time from /etc/apt; no mirror is named here. Safe to run again.
set -euo pipefail

target=/etc/apt/sources.list.d/ov-deb-src.sources
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if apt-get source --print-uris libsdl1.2 >/dev/null 2>&1; then
  exit 0
fi

entries=$(python3 - <<'PY'
import glob, re, sys

def deb822(path):
    out = []
    text = open(path, encoding="utf-8").read()
    for stanza in re.split(r"\n\s*\n", text):
        fields = {}
        key = None
        for line in stanza.splitlines():
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            k, _, v = line.partition(":")
            key = k.strip().lower()
            fields[key] = v.strip()
        if "deb" in fields.get("types", "").split() and fields.get("enabled", "yes").lower() != "no":
            out.append(fields)
    return out

def one_line(path):
    out = []
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        fields = {"uris": m.group(2), "suites": m.group(3), "components": m.group(4)}
        for opt in (m.group(1) or "").strip("[] \t").split():
            k, _, v = opt.partition("=")
            if k == "signed-by":
                fields["signed-by"] = v
        out.append(fields)
    return out

found = []
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if path.endswith("/ov-deb-src.sources"):
        continue
    found += deb822(path)
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        found += one_line(path)
    except FileNotFoundError:
        pass
for f in found:
    print("Types: deb-src")
    print("URIs: " + f["uris"])
    print("Suites: " + f["suites"])
    if f.get("components"):
        print("Components: " + f["components"])
    if f.get("signed-by"):
        print("Signed-By: " + f["signed-by"])
    print()
PY
)

if [ -z "$entries" ]; then
  echo "add-deb-src: no deb entry found in /etc/apt to derive a deb-src entry from" >&2
  exit 1
fi
printf '%s' "$entries" | "${sudo_cmd[@]}" tee "$target" >/dev/null
"${sudo_cmd[@]}" apt-get update -qq
