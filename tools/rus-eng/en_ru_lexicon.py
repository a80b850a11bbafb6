"""The inherent tags of the Russian generator's lemmas, for the English->Russian transfer.

Reads the generator as `lt-print` writes it (AT&T text, one section after another, "--"
between them) and writes one line per lemma and part of speech:

    квартира<TAB>n<TAB><f><nn>
    купить<TAB>vblex<TAB><perf><tv>

the tags that the generator wants between the part of speech and the inflection: gender and
animacy of nouns, <sint> of adjectives, aspect and transitivity of verbs, the kind of a
determiner (каждый<det><def>). The transfer adds the
inflection after them. A lemma with several such sets keeps all of them, one line each, the
transitive one of a verb first.

    lt-print ukr-rus.autogen.bin | python3 en_ru_lexicon.py > en_ru_lexicon.txt
"""

import collections
import sys

INHERENT = {
    "<n>": {"<m>", "<f>", "<nt>", "<mfn>", "<aa>", "<nn>"},
    "<adj>": {"<sint>"},
    "<vblex>": {"<impf>", "<perf>", "<tv>", "<iv>"},
    "<vbmod>": {"<impf>", "<perf>", "<tv>", "<iv>"},
    "<det>": {"<def>", "<dem>", "<ind>", "<pos>", "<itg>", "<ord>", "<qnt>"},
    "<np>": {"<top>", "<ant>", "<cog>", "<al>", "<org>", "<m>", "<f>", "<nt>", "<mfn>"},
}


def symbol(s):
    if s in ("ε", "@0@"):
        return ""
    return " " if s == "@_SPACE_@" else s


def section_entries(lines, found):
    arcs = collections.defaultdict(list)
    for line in lines:
        p = line.split("\t")
        if len(p) >= 4:
            arcs[int(p[0])].append((int(p[1]), symbol(p[2])))
    # Depth-first over the input side: the lemma's letters, then the part of speech, then the
    # inherent tags; the walk stops at the first tag of the inflection.
    # A path never comes back to a state it went through: the numbers' part of the generator
    # has loops.
    stack = [(0, "", None, (), frozenset((0,)))]
    while stack:
        state, lemma, pos, tags, path = stack.pop()
        for target, sym in arcs[state]:
            if target in path:
                continue
            if not sym:
                stack.append((target, lemma, pos, tags, path | {target}))
            elif not sym.startswith("<") or len(sym) < 3:
                if pos is None:
                    stack.append((target, lemma + sym, pos, tags, path | {target}))
            elif pos is None:
                if sym in INHERENT and lemma:
                    stack.append((target, lemma, sym, tags, path | {target}))
            elif sym in INHERENT[pos] and sym not in tags:
                stack.append((target, lemma, pos, tags + (sym,), path | {target}))
            else:
                found[(lemma, pos[1:-1])].add("".join(tags))


def main():
    found = collections.defaultdict(set)
    lines = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line.startswith("--"):
            section_entries(lines, found)
            lines = []
        else:
            lines.append(line)
    section_entries(lines, found)
    out = sys.stdout
    for (lemma, pos) in sorted(found):
        variants = sorted(found[(lemma, pos)], key=lambda t: ("<tv>" not in t, t))
        for tags in variants:
            out.write(f"{lemma}\t{pos}\t{tags}\n")


if __name__ == "__main__":
    main()
