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
import subprocess
import sys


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
