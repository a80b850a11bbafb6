#!/usr/bin/env python3
"""Builds the Russian analyser of the rus-eng pair from Debian's compiled data.

The analysers given with --first are united as they are (weight 0); the generator given with
--fallback-generator is turned round into an analyser and united behind them with weight 1 on
every path, so that the stage after the analyser (tolmaro-best-readings) keeps its readings only
for words that the first analysers do not know. lt-append would not do: it overwrites sections
of the same name instead of uniting them.
"""
import argparse
import os
import re
import subprocess
import sys
import xml.sax.saxutils

CASES = ("nom", "gen", "dat", "acc", "ins", "prp")
HUSHING = "гкхжшчщ"


def decline(name, kind, gender):
    """{case: form} of a name in the singular."""
    last = name[-1]
    same = {c: name for c in CASES}
    if gender == "nt" or last in "иуоэеюыё" or (gender == "f" and last not in "аяь"):
        return same
    stem = name[:-1]
    if last == "а":
        soft = stem[-1] in HUSHING
        return {"nom": name, "gen": stem + ("и" if soft else "ы"), "dat": stem + "е",
                "acc": stem + "у", "ins": stem + ("ей" if stem[-1] in "жшчщц" else "ой"),
                "prp": stem + "е"}
    if last == "я":
        if stem.endswith("и"):
            return {"nom": name, "gen": stem + "и", "dat": stem + "и", "acc": stem + "ю",
                    "ins": stem + "ей", "prp": stem + "и"}
        return {"nom": name, "gen": stem + "и", "dat": stem + "е", "acc": stem + "ю",
                "ins": stem + "ей", "prp": stem + "е"}
    if last == "ь" and gender == "f":
        return {"nom": name, "gen": stem + "и", "dat": stem + "и", "acc": name,
                "ins": stem + "ью", "prp": stem + "и"}
    if last in "йь":
        forms = {"nom": name, "gen": stem + "я", "dat": stem + "ю", "ins": stem + "ем",
                 "prp": stem + ("и" if name.endswith("ий") else "е")}
    else:
        forms = {"nom": name, "gen": name + "а", "dat": name + "у",
                 "ins": name + ("ем" if last in "жшчщц" else "ом"), "prp": name + "е"}
    forms["acc"] = forms["gen"] if gender == "m" else name
    return forms


def read_names(path):
    """(name, kind, gender) of the core lexicon's NAME<np><ant|top><GENDER> entries."""
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([^\t<#]+)<np><(ant|top|cog)><(m|f|nt)>\t", line)
            if m:
                names.append(m.groups())
    return names


def known_names(lt_proc, binaries, words):
    """The words some of the binaries analyse as names."""
    known = set()
    text = "\n".join(words) + "\n"
    for binary in binaries:
        out = subprocess.run([lt_proc, binary], input=text, capture_output=True, text=True,
                             check=True).stdout
        for unit in re.findall(r"\^((?:[^$\\]|\\.)*)\$", out):
            parts = unit.split("/")
            if any("<np>" in r for r in parts[1:]):
                known.add(parts[0])
    return known


def preferred_att(a, entries):
    """The transducer text of (surface, lemma, tags) entries, weight -1."""
    symbols = sorted({t for _, _, tags in entries for t in tags})
    esc = xml.sax.saxutils.escape
    dix = os.path.join(a.work, "preferred.dix")
    with open(dix, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<dictionary>\n<alphabet/>\n<sdefs>\n')
        for t in symbols:
            f.write('<sdef n="%s"/>\n' % esc(t))
        f.write('</sdefs>\n<section id="main" type="standard">\n')
        for surface, lemma, tags in entries:
            f.write("<e><p><l>%s</l><r>%s%s</r></p></e>\n" % (
                esc(surface), esc(lemma), "".join('<s n="%s"/>' % esc(t) for t in tags)))
        f.write("</section>\n</dictionary>\n")
    binary = os.path.join(a.work, "preferred.bin")
    subprocess.run([a.lt_comp, "lr", dix, binary], check=True, capture_output=True)
    return weighted(att_of(a.lt_print, binary).rstrip("\n"), -1.0)


def att_of(lt_print, binary):
    return subprocess.run([lt_print, binary], check=True, capture_output=True,
                          text=True).stdout


def weighted(att, weight):
    """The transducer text with `weight` on every arc that leaves a start state."""
    out = []
    for line in att.splitlines():
        fields = line.split("\t")
        if line != "--" and len(fields) >= 5 and fields[0] == "0":
            fields[4] = "%f" % weight
            line = "\t".join(fields)
        out.append(line)
    return "\n".join(out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lt-print", default="lt-print")
    p.add_argument("--lt-comp", default="lt-comp")
    p.add_argument("--lt-invert", default="lt-invert")
    p.add_argument("--work", required=True)
    p.add_argument("--first", nargs="+", required=True)
    p.add_argument("--fallback-generator")
    p.add_argument("--lt-proc", default="lt-proc")
    p.add_argument("--extra", action="append", default=[],
                   help="SURFACE TAB lemma<tags> analyses preferred over the others")
    p.add_argument("--names", help="the core lexicon, whose names the analyser learns")
    p.add_argument("--output", required=True)
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(a.output)), exist_ok=True)
    parts = [att_of(a.lt_print, b).rstrip("\n") for b in a.first]
    if a.fallback_generator:
        inverted = os.path.join(a.work, "generator-inverted.bin")
        subprocess.run([a.lt_invert, a.fallback_generator, inverted], check=True,
                       capture_output=True)
        parts.append(weighted(att_of(a.lt_print, inverted).rstrip("\n"), 1.0))
    entries = []
    for path in a.extra:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                m = re.match(r"^([^\t]+)\t([^<\t]+)((?:<[^<>\t]+>)+)$", line)
                if not m:
                    sys.stderr.write("%s:%d: want SURFACE TAB lemma<tags>\n" % (path, number))
                    return 1
                entries.append((m.group(1), m.group(2), re.findall(r"<([^>]*)>", m.group(3))))
    if a.names:
        names = read_names(a.names)
        known = known_names(a.lt_proc, a.first, [n for n, _, _ in names])
        for name, kind, gender in names:
            if name in known:
                continue
            for case, form in decline(name, kind, gender).items():
                entries.append((form, name, ["np", kind, gender, "sg", case]))
    if entries:
        parts.insert(0, preferred_att(a, entries))
    att = os.path.join(a.work, "analyser.att")
    with open(att, "w", encoding="utf-8") as f:
        f.write("\n--\n".join(parts) + "\n")
    r = subprocess.run([a.lt_comp, "lr", att, a.output], capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(r.stdout + r.stderr)
        return 1
    os.remove(att)
    return 0


if __name__ == "__main__":
    sys.exit(main())
