#!/usr/bin/env python3
"""Builds the Russian-English bilingual dictionary of the rus-eng pair (an lttoolbox .dix).

Source: the Mueller English-Russian dictionary (mueller7-dict, dictd format) turned round: every
single-word Russian translation of an English headword becomes a candidate pair, scored by where
it stands (homonym and part-of-speech block, sense number, position in the sense), by specialist
labels on its sense, and by how often the English word occurs in the dictionary's examples. Only
pairs whose two sides the engine can inflect are kept:

- the Russian word is looked up in the Russian generator turned round (the tags are exactly the
  lemma-level tags the generator uses: part of speech, gender and animacy of nouns, aspect of
  verbs, <sint> of adjectives), and in the Russian analysers for words the generator lacks
  (those entries translate Russian to English only);
- the English word must be analysed by the English analyser with the part of speech that Mueller
  gives it.

Per Russian lemma the best-scored English word is the translation from Russian (r="LR"), per
English lemma the best-scored Russian word the translation to Russian (r="RL"); a pair that is
both has no restriction. Reflexive -ся verbs of verbs that have a translation, and perfective
partners of imperfective verbs (by prefix or suffix), get that translation towards English when
the dictionary has none for them. The hand-written core lexicon (core.tsv) comes first: a key it
translates takes no Mueller entry in that direction.
"""
import argparse
import collections
import gzip
import math
import os
import re
import subprocess
import sys
import xml.sax.saxutils

POS_MARKERS = {"n": "n", "v": "v", "a": "a", "adv": "adv", "prep": "prep"}
CYR_WORD = re.compile(r"^[а-яё]+(?:-[а-яё]+)?$")
LATIN = re.compile(r"[A-Za-z]")
EN_WORD = re.compile(r"^[a-z]+(?:-[a-z]+)?$")
HOMONYM = re.compile(r"[¹²³⁴⁵⁶⁷⁸⁹⁰]+$")
ADJECTIVE_ENDING = re.compile(r"(ый|ий|ой|ая|яя|ое|ее|ые|ие)$")
PERFECTIVE_PREFIXES = ("с", "по", "на", "за", "про", "вы", "у", "при", "от", "под", "из", "пере",
                       "до", "о", "раз", "в")


def read_mueller(path):
    """(headword, body text) for every entry."""
    opener = gzip.open if path.endswith(".dz") or path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        head, body = None, []
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if not line[0].isspace():
                if head is not None:
                    yield head, " ".join(body)
                head, body = line.strip(), []
            else:
                body.append(line.strip())
        if head is not None:
            yield head, " ".join(body)


def strip_brackets(text):
    text = re.sub(r"\[[^\]]*\]", " ", text)
    text = re.sub(r"\{[^}]*\}", " ", text)
    for _ in range(3):
        text = re.sub(r"\([^()]*\)", " ", text)
    return text


def candidates(head, body):
    """(english, mueller_pos, russian, rank, penalty) from one entry."""
    body = strip_brackets(body)
    # Blocks begin at a part-of-speech marker. Text before the first one (whole entries such as
    # "ship 1) корабль, судно", and "foot 1. ступня ... 2. _v.") has none: its words are tried
    # as every part of speech, ranked below a marked block's first senses so that an entry with
    # markers wins (wedding _n. свадьба over marriage 1) брак, свадьба); the analysers of both
    # sides keep only the parts of speech that fit (корабль is a noun, ship a noun).
    parts = re.split(r"(?<![\w.])_(n|v|a|adv|prep)\.", body)
    blocks = [(POS_MARKERS[parts[k]], parts[k + 1], 0.0) for k in range(1, len(parts), 2)]
    if re.search(r"[а-яё]", parts[0]):
        blocks = [(pos, parts[0], 1.5) for pos in ("n", "v", "a", "adv")] + blocks
    block = 0
    for pos, text, guessed in blocks:
        # Cut where the next numbered block ("2. ...") of another part of speech begins.
        senses = re.split(r"(?:^|\s)(?:\d+\)|[а-я]\))\s", " " + text)
        sense_no = 0
        for sense in senses:
            if not sense.strip():
                continue
            for seg_no, segment in enumerate(sense.split(";")):
                labels = re.findall(r"_[^\s.]+\.", segment)
                penalty = sum(1 for label in labels if not re.fullmatch(r"_[IVX]+\.?", label))
                segment = re.sub(r"_[^\s.]+\.?", " ", segment)
                segment = re.sub(r"\b\d+\.", " ", segment)
                if LATIN.search(segment):
                    break  # examples from here on
                for item_no, item in enumerate(segment.split(",")):
                    word = item.strip().lower()
                    rank = (2.0 * block + 1.5 * sense_no + 1.0 * seg_no + 0.5 * item_no +
                            guessed)
                    if CYR_WORD.match(word):
                        yield head, pos, word, rank, penalty
                    elif pos == "n":
                        # "металлический чайник": the noun of an adjective and a noun, ranked lower.
                        words = word.split()
                        if (len(words) == 2 and ADJECTIVE_ENDING.search(words[0]) and
                                CYR_WORD.match(words[0]) and CYR_WORD.match(words[1])):
                            yield head, pos, words[1], rank + 2.0, penalty
            sense_no += 1
        if not guessed:
            block += 1


def analyse(lt_proc, binary, words):
    """word -> list of (lemma, tags) as lt-proc analyses it."""
    text = "\n".join(words) + "\n"
    out = subprocess.run([lt_proc, binary], input=text, capture_output=True, text=True,
                         check=True).stdout
    result = {}
    for unit in re.findall(r"\^((?:[^$\\]|\\.)*)\$", out):
        parts = unit.split("/")
        readings = []
        for reading in parts[1:]:
            if reading.startswith("*"):
                continue
            m = re.match(r"^([^<]*)((?:<[^>]*>)*)$", reading)
            if m:
                readings.append((m.group(1), re.findall(r"<([^>]*)>", m.group(2))))
        result.setdefault(parts[0], []).extend(readings)
    return result


def russian_key(lemma, tags, pos):
    """The lemma-level tags of a Russian reading for a Mueller part of speech, or None."""
    if pos == "n" and tags[:1] == ["n"] and len(tags) >= 3:
        return tuple(tags[:3])
    if pos == "v" and tags[:1] == ["vblex"] and len(tags) >= 2:
        return tuple(tags[:2])
    if pos == "a" and tags[:1] == ["adj"]:
        return ("adj", "sint") if tags[1:2] == ["sint"] else ("adj",)
    if pos == "adv" and tags[:1] == ["adv"]:
        return ("adv",)
    if pos == "prep" and tags[:1] == ["pr"]:
        return ("pr",)
    return None


def russian_lemma_form(tags, pos):
    """Whether a reading is the dictionary form of its word."""
    if pos == "n":
        return "nom" in tags and ("sg" in tags or "pl" in tags)
    if pos == "v":
        return "inf" in tags
    if pos == "a":
        return "nom" in tags and "m" in tags and "sg" in tags and "short" not in tags
    return True


def english_key(readings, word, pos):
    for lemma, tags in readings:
        if lemma != word:
            continue
        if pos == "n" and tags == ["n", "sg"]:
            return ("n",)
        if pos == "v" and tags == ["vblex", "inf"]:
            return ("vblex",)
        if pos == "a" and tags[:1] == ["adj"] and len(tags) <= 2:
            return ("adj", "sint") if tags[1:2] == ["sint"] else ("adj",)
        if pos == "adv" and tags == ["adv"]:
            return ("adv",)
        if pos == "prep" and tags == ["pr"]:
            return ("pr",)
    return None


def read_core(path):
    """[(ru_lemma, ru_tags, en_lemma, en_tags, direction)] from the hand-written lexicon."""
    entries = []
    seen = {}  # (side, key) -> line: a key translated twice the same way is a mistake
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip()
            if not line.strip() or line.lstrip().startswith("#"):
                continue  # '#' inside a line is a phrasal verb's mark (turn# off)
            fields = line.split("\t")
            if len(fields) < 2:
                raise SystemExit("%s:%d: want RUSSIAN<tags> TAB ENGLISH<tags> [TAB LR|RL]"
                                 % (path, number))
            ru, en = (re.match(r"^([^<]*)((?:<[^>]*>)*)$", x.strip()) for x in fields[:2])
            if not ru or not en or not ru.group(1) or not en.group(1):
                raise SystemExit("%s:%d: bad entry" % (path, number))
            direction = fields[2].strip() if len(fields) > 2 else ""
            if direction not in ("", "LR", "RL") or len(fields) > 3:
                raise SystemExit("%s:%d: the third field is LR, RL or nothing" % (path, number))
            for side_no, d in ((0, "LR"), (1, "RL")):
                if direction in ("", d):
                    key = (side_no, fields[side_no].strip())
                    if key in seen:
                        raise SystemExit("%s:%d: %s %s already at line %d" % (
                            path, number, fields[side_no].strip(), d, seen[key]))
                    seen[key] = number
            entries.append((ru.group(1), tuple(re.findall(r"<([^>]*)>", ru.group(2))),
                            en.group(1), tuple(re.findall(r"<([^>]*)>", en.group(2))),
                            direction))
    return entries


GLOSSARY_POS = {"n": "n", "vblex": "v", "adj": "a", "adv": "adv"}


def add_glossary(a, inverted, scores):
    """The one-word pairs of the program translations (file: файл): a pair whose two sides the
    analysers know with the same part of speech becomes a candidate as good as a first sense
    (better with more catalogues); names (np) too (Germany: Германия). Perfective verbs only
    towards English (the imperfective stays the verb towards Russian)."""
    rows = []
    with open(a.glossary, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            en, ru, n = line.rstrip("\n").split("\t")
            rows.append((en, ru, int(n)))
    cap = lambda w: w[:1].upper() + w[1:]
    # Names are analysed capitalised, other words as written (lower case).
    en_ana = analyse(a.lt_proc, a.english_analyser,
                     sorted({cap(r[0]) for r in rows} | {r[0] for r in rows}))
    ru_words = sorted({cap(r[1]) for r in rows} | {r[1] for r in rows})
    ru_tables = [analyse(a.lt_proc, inverted, ru_words)] + [
        analyse(a.lt_proc, b, ru_words) for b in a.russian_analyser]
    added = 0
    for en, ru, n in rows:
        score = -4.0 - 0.5 * math.log(n)
        en_keys = []
        for lemma, tags in en_ana.get(cap(en), []):
            if tags[:1] == ["np"] and len(tags) >= 2:
                en_keys.append(("np", lemma, tuple(tags[:2])))
        for lemma, tags in en_ana.get(en, []):
            if tags[:1] and tags[0] in GLOSSARY_POS and lemma == en:
                ek = english_key([(lemma, [tags[0]] + (["sint"] if "sint" in tags else []) +
                                   (["inf"] if tags[0] == "vblex" else []) +
                                   (["sg"] if tags[0] == "n" else []))], en, GLOSSARY_POS[tags[0]])
                if ek:
                    en_keys.append((GLOSSARY_POS[tags[0]], lemma, ek))
        for pos, en_lemma, ek in en_keys:
            for k, table in enumerate(ru_tables):
                found = False
                for lemma, tags in table.get(cap(ru) if pos == "np" else ru, []):
                    if pos == "np":
                        if tags[:1] != ["np"] or len(tags) < 3 or not lemma[:1].isupper():
                            continue
                        rk = tuple(tags[:3])
                    else:
                        rk = russian_key(lemma, tags, pos)
                        if not rk:
                            continue
                    generated = k == 0 and rk != ("vblex", "perf")
                    key = (lemma, rk, en_lemma, ek)
                    if key not in scores or score < scores[key][0]:
                        scores[key] = (score, generated or scores.get(key, (0, False))[1])
                        added += 1
                    found = True
                if found:
                    break
    sys.stderr.write("make_bidix: %d glossary pairs\n" % added)


def english_adverbs(adj):
    if adj.endswith("ic"):
        return [adj + "ally"]
    if adj.endswith("le") and len(adj) > 3:
        return [adj[:-1] + "y"]
    if adj.endswith("y") and len(adj) > 2 and adj[-2] not in "aeiou":
        return [adj[:-1] + "ily"]
    if adj.endswith("ll"):
        return [adj + "y"]
    return [adj + "ly"]


def russian_adverbs(adj):
    for old, new in (("ский", ["ски"]), ("цкий", ["цки"]), ("ый", ["о"]), ("ой", ["о"]),
                     ("ний", ["не"]), ("ий", ["о", "е"])):
        if adj.endswith(old) and len(adj) > len(old) + 1:
            return [adj[:-len(old)] + n for n in new]
    return []


def add_adverbs(a, inverted, scores):
    """Adverbs through their adjectives, where both sides know the adverb: быстрый = quick gives
    быстро = quickly, автоматический = automatic gives автоматически = automatically. A little
    below the adjective pair, so that Mueller's own adverb pairs of the same rank win."""
    pairs = [(HOMONYM.sub("", l), en, score) for (l, rk, en, ek), (score, g) in scores.items()
             if rk[0] == "adj" and ek[0] == "adj"]
    ru_forms = sorted({f for l, _, _ in pairs for f in russian_adverbs(l)})
    en_forms = sorted({f for _, en, _ in pairs for f in english_adverbs(en)})
    ru_tables = [(True, analyse(a.lt_proc, inverted, ru_forms))] + [
        (False, analyse(a.lt_proc, b, ru_forms)) for b in a.russian_analyser]
    en_ana = analyse(a.lt_proc, a.english_analyser, en_forms)
    ru_adv = {}
    for generated, table in ru_tables:
        for form in ru_forms:
            if form in ru_adv:
                continue
            if any(l == form and t[:1] == ["adv"] for l, t in table.get(form, [])):
                ru_adv[form] = generated
    en_adv = {f for f in en_forms if any(l == f and t == ["adv"] for l, t in en_ana.get(f, []))}
    added = 0
    for ru, en, score in pairs:
        for rf in russian_adverbs(ru):
            if rf not in ru_adv:
                continue
            for ef in english_adverbs(en):
                if ef in en_adv:
                    key = (rf, ("adv",), ef, ("adv",))
                    if key not in scores or score + 1.0 < scores[key][0]:
                        scores[key] = (score + 1.0, ru_adv[rf])
                        added += 1
    sys.stderr.write("make_bidix: %d adverbs through their adjectives\n" % added)


AMERICAN = (("our", "or"), ("tre", "ter"), ("ise", "ize"), ("yse", "yze"), ("ogue", "og"),
            ("ence", "ense"), ("ouble", "uble"))


def add_american_spellings(a, scores):
    """Mueller spells the British way; the English analyser knows American spellings as lemmas
    of their own (theater, favorite, ruble). Each takes its British word's pairs, a little
    below them."""
    variants = collections.defaultdict(list)
    for (lemma, rk, en, ek), value in scores.items():
        for old, new in AMERICAN:
            if en.endswith(old) or (old + "d") in en or en.endswith(old + "r"):
                variants[en.replace(old, new)].append((lemma, rk, en, ek, value))
    ana = analyse(a.lt_proc, a.english_analyser, sorted(variants))
    added = 0
    for form, sources in variants.items():
        for lemma, rk, en, ek, (score, generated) in sources:
            if english_key(ana.get(form, []), form, {"n": "n", "vblex": "v", "adj": "a",
                                                       "adv": "adv"}.get(ek[0], "")) != ek:
                continue
            key = (lemma, rk, form, ek)
            if key not in scores:
                scores[key] = (score + 0.3, generated)
                added += 1
    sys.stderr.write("make_bidix: %d American spellings\n" % added)


def read_pairs(path):
    """[(first, second)] of a two-column table (TAB-separated, '#' comments)."""
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2 or not all(fields):
                raise SystemExit("%s:%d: want IMPERFECTIVE TAB PERFECTIVE" % (path, number))
            pairs.append((fields[0], fields[1]))
    return pairs


def suffix_partners(v):
    """Perfectives an imperfective's suffix suggests, best first (as in показывать -> показать)."""
    out = []
    for refl in ("", "ся"):
        if refl and not v.endswith(refl):
            continue
        base = v[:len(v) - len(refl)] if refl else v
        for old, new in (("ывать", "ать"), ("ивать", "ить"), ("ивать", "ать"), ("авать", "ать"),
                         ("вать", "ть"), ("чать", "тить"), ("щать", "тить"), ("щать", "стить"),
                         ("жать", "дить"), ("жать", "зить"), ("влять", "вить"), ("блять", "бить"),
                         ("плять", "пить"), ("млять", "мить"), ("ать", "ить"), ("ять", "ить")):
            # a stem of two letters is no stem (спать is no спить)
            if base.endswith(old) and len(base) > len(old) + (2 if old in ("ать", "ять") else 0):
                out.append(base[:-len(old)] + new + refl)
    return out


def aspect_table(a, inverted, base_best, mueller_pairs):
    """{imperfective: perfective} for the verbs of the dictionary: the hand exceptions first,
    then a perfective the generator knows that the suffix suggests (решать -> решить), then one a
    prefix makes whose best English Mueller gives the imperfective too, and the other way round
    (делать -> сделать: do; not думать -> передумать, whose first sense is "change one's mind").
    An exception "VERB TAB -" says a verb has no partner: a state or activity whose prefixed
    verbs only add "for a while" or "begin to" (работать: поработать, любить: полюбить).
    The left column is the bare lemma (no homonym mark), the right the generator's lemma."""
    table = {}
    none = set()
    if a.aspect_exceptions:
        for impf, perf in read_pairs(a.aspect_exceptions):
            if perf == "-":
                none.add(impf)
            else:
                table[impf] = perf
    english_of = collections.defaultdict(set)
    for (lemma, rk, en, ek) in mueller_pairs:
        english_of[HOMONYM.sub("", lemma)].add(en)
    verbs = {}
    for (lemma, rk), (score, en, ek) in base_best.items():
        if rk == ("vblex", "impf"):
            verbs.setdefault(HOMONYM.sub("", lemma), set()).update(english_of[HOMONYM.sub("", lemma)])
    wanted = {}
    best_english = {}
    for (lemma, rk), (score, en, ek) in base_best.items():
        if rk[:1] == ("vblex",):
            best_english.setdefault(HOMONYM.sub("", lemma), set()).add(en)
    for v in verbs:
        if v in table or v in none:
            continue
        wanted[v] = ([(f, False) for f in suffix_partners(v)] +
                     [(p + v, True) for p in PERFECTIVE_PREFIXES])
    forms = sorted({f for c in wanted.values() for f, _ in c})
    gen = analyse(a.lt_proc, inverted, forms)

    def perfective_lemma(form):
        for lemma, tags in gen.get(form, []):
            if (HOMONYM.sub("", lemma) == form and russian_lemma_form(tags, "v")
                    and tags[:2] == ["vblex", "perf"]):
                return lemma
        return None

    for v, cands in sorted(wanted.items()):
        for form, prefixed in cands:
            lemma = perfective_lemma(form)
            if not lemma:
                continue
            if prefixed and not (best_english.get(form, set()) & verbs[v] and
                                 best_english.get(v, set()) & english_of[form]):
                continue
            table[v] = lemma
            break
    return table


def write_aspect_table(path, table):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# Aspect partners: IMPERFECTIVE TAB PERFECTIVE, written by make_bidix.py (hand\n"
                "# exceptions from aspect_exceptions.tsv first). Left: the bare lemma; right: the\n"
                "# Russian generator's lemma (with its homonym mark, if it has one).\n")
        for impf in sorted(table):
            f.write("%s\t%s\n" % (impf, table[impf]))
    sys.stderr.write("make_bidix: %d aspect partners\n" % len(table))


def side(lemma, tags):
    """A side of an entry. "turn# off": a verb and the particle the analyser keeps after its
    tags (the queue, <g>)."""
    head, _, queue = lemma.partition("# ")
    text = xml.sax.saxutils.escape(head).replace(" ", "<b/>")
    if queue:
        text += "<g><b/>%s</g>" % xml.sax.saxutils.escape(queue).replace(" ", "<b/>")
    return text + "".join('<s n="%s"/>' % t for t in tags)


def english_plurals(noun):
    """The regular plurals of an English noun (toddler: toddlers; box: boxes; puppy: puppies)."""
    if re.search(r"(s|x|z|ch|sh)$", noun):
        return [noun + "es"]
    if re.search(r"[^aeiou]y$", noun):
        return [noun[:-1] + "ies"]
    return [noun + "s"]


def write_unknown_words(path, cands, en_ana, ru_keys):
    """English nouns and adjectives that Mueller translates but the English analyser does not know
    (toddler, puppy, filthy): ENGLISH TAB RUSSIAN TAB KIND, the en->ru transfer's words for them
    (n: a noun the generator knows, with the noun's regular plurals; adv: an adjective, written as
    it is). Mueller's best-ranked translation the Russian generator knows."""
    best = {}
    for en, pos, ru, rank, penalty in cands:
        if pos not in ("n", "a") or en_ana.get(en) or "-" in en:
            continue
        keys = [k for k in ru_keys(ru, pos) if k[2]]
        if not keys:
            continue
        score = rank + 4.0 * penalty
        if en not in best or score < best[en][0]:
            best[en] = (score, HOMONYM.sub("", keys[0][0]), "n" if pos == "n" else "adv")
    rows = {}
    for en, (_, ru, kind) in best.items():
        rows.setdefault(en, (ru, kind))
        if kind == "n":
            for plural in english_plurals(en):
                if plural not in best and not en_ana.get(plural):
                    rows.setdefault(plural, (ru, kind))
    with open(path, "w", encoding="utf-8") as f:
        f.write("# English nouns and adjectives the English analyser does not know, with Mueller's\n"
                "# Russian (made by make_bidix.py): ENGLISH TAB RUSSIAN TAB KIND, as en_ru_words.tsv\n")
        for en in sorted(rows):
            f.write("%s\t%s\t%s\n" % (en, rows[en][0], rows[en][1]))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mueller", required=True)
    p.add_argument("--core", required=True)
    p.add_argument("--lt-proc", default="lt-proc")
    p.add_argument("--lt-invert", default="lt-invert")
    p.add_argument("--russian-generator", required=True)
    p.add_argument("--russian-analyser", action="append", default=[])
    p.add_argument("--english-analyser", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--output", required=True)
    p.add_argument("--glossary", help="english TAB russian TAB count: one-word translations of "
                   "program strings (freq/glossary.tsv)")
    p.add_argument("--aspect-exceptions", help="hand-written imperfective TAB perfective pairs")
    p.add_argument("--aspect-output", help="where to write the aspect partner table")
    p.add_argument("--unknown-output", help="where to write the English words the English "
                   "analyser does not know, with their Russian (en_ru_unknown.tsv)")
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(a.output)), exist_ok=True)

    cands = []
    english_freq = collections.Counter()
    for head, body in read_mueller(a.mueller):
        if head.startswith("_") or head.startswith("00-"):
            continue
        english_freq.update(w.lower() for w in re.findall(r"[A-Za-z]+", strip_brackets(body)))
        head = head.lower()
        if EN_WORD.match(head):
            cands.extend(candidates(head, body))

    inverted = os.path.join(a.work, "russian-generator-inverted.bin")
    subprocess.run([a.lt_invert, a.russian_generator, inverted], check=True, capture_output=True)
    ru_words = sorted({c[2] for c in cands})
    en_words = sorted({c[0] for c in cands})
    ru_gen = analyse(a.lt_proc, inverted, ru_words)
    ru_ana = [analyse(a.lt_proc, b, ru_words) for b in a.russian_analyser]
    en_ana = analyse(a.lt_proc, a.english_analyser, en_words)

    # Russian keys of a word and part of speech: (lemma, tags, from the generator).
    def ru_keys(word, pos):
        keys = []
        for source, table in [(True, ru_gen)] + [(False, t) for t in ru_ana]:
            for lemma, tags in table.get(word, []):
                if HOMONYM.sub("", lemma) != word or not russian_lemma_form(tags, pos):
                    continue
                key = russian_key(lemma, tags, pos)
                if key and (lemma, key) not in [(k[0], k[1]) for k in keys]:
                    keys.append((lemma, key, source))
            if keys:
                break  # the generator's own keys when it has the word
        return keys

    scores = {}  # (ru_lemma, ru_tags, en_lemma, en_tags) -> (score, generator)
    ru_key_cache = {}
    for en, pos, ru, rank, penalty in cands:
        ek = english_key(en_ana.get(en, []), en, pos)
        if ek is None:
            continue
        if (ru, pos) not in ru_key_cache:
            ru_key_cache[(ru, pos)] = ru_keys(ru, pos)
        score = rank + 4.0 * penalty - 0.7 * math.log1p(english_freq[en])
        for lemma, rk, generated in ru_key_cache[(ru, pos)]:
            key = (lemma, rk, en, ek)
            if key not in scores or score < scores[key][0]:
                scores[key] = (score, generated)

    if a.unknown_output:
        plurals = sorted({w for c in cands if c[1] == "n" and not en_ana.get(c[0])
                          for w in english_plurals(c[0])})
        en_ana.update(analyse(a.lt_proc, a.english_analyser, plurals))
        write_unknown_words(a.unknown_output, cands, en_ana, ru_keys)

    if a.glossary:
        add_glossary(a, inverted, scores)
    mueller_pairs = set(scores)  # before the derived entries below
    # -ся verbs: the translation of the verb without it, when the dictionary has none.
    translated_ru = {(k[0], k[1]) for k in scores}
    reflexive = [w for w in ru_words if w.endswith("ся") or w.endswith("сь")]
    del reflexive  # (Mueller lists the -ся verbs it translates; derived ones come below)
    derived = {}
    base_best = {}
    for (lemma, rk, en, ek), (score, generated) in scores.items():
        if rk[0] == "vblex":
            if (lemma, rk) not in base_best or score < base_best[(lemma, rk)][0]:
                base_best[(lemma, rk)] = (score, en, ek)
    sja_words = sorted({HOMONYM.sub("", l) + "ся" for (l, rk) in base_best})
    sja_gen = analyse(a.lt_proc, inverted, sja_words)
    for (lemma, rk), (score, en, ek) in base_best.items():
        word = HOMONYM.sub("", lemma) + "ся"
        for l2, tags in sja_gen.get(word, []):
            if HOMONYM.sub("", l2) != word or not russian_lemma_form(tags, "v"):
                continue
            k2 = russian_key(l2, tags, "v")
            if k2 and (l2, k2) not in translated_ru:
                key = (l2, k2, en, ek)
                if key not in derived or score + 3 < derived[key][0]:
                    derived[key] = (score + 3.0, True)
    for key, value in derived.items():
        scores.setdefault(key, value)

    # Perfective partners of imperfective verbs that have a translation, when the dictionary has
    # none for them (Mueller lists the imperfective): the aspect table's partner (hand exceptions,
    # suffixes), a prefix before the verb (делать -> сделать), -ать -> -ить (решать -> решить,
    # покупать -> купить, удалять -> удалить), -ывать/-ивать/-авать -> -ать (показывать ->
    # показать, давать -> дать). Only forms the generator knows as perfective verbs; Russian ->
    # English only.
    translated_ru = {(k[0], k[1]) for k in scores}
    aspect = aspect_table(a, inverted, base_best, mueller_pairs)
    if a.aspect_output:
        write_aspect_table(a.aspect_output, aspect)
    partner_of = collections.defaultdict(list)
    for (lemma, rk), (score, en, ek) in base_best.items():
        if rk != ("vblex", "impf"):
            continue
        v = HOMONYM.sub("", lemma)
        forms = [p + v for p in PERFECTIVE_PREFIXES] + suffix_partners(v)
        if v.endswith("ать") and v.startswith("по"):
            forms.append(v[2:-3] + "ить")
        for form in forms:
            partner_of[form].append((score, en, ek))
        if v in aspect:  # the partner of the aspect table first
            partner_of[HOMONYM.sub("", aspect[v])].append((score - 1.0, en, ek))
    partner_gen = analyse(a.lt_proc, inverted, sorted(partner_of))
    for form, sources in partner_of.items():
        score, en, ek = min(sources)
        for l2, tags in partner_gen.get(form, []):
            if HOMONYM.sub("", l2) != form or not russian_lemma_form(tags, "v"):
                continue
            k2 = russian_key(l2, tags, "v")
            if k2 == ("vblex", "perf") and (l2, k2) not in translated_ru:
                scores.setdefault((l2, k2, en, ek), (score + 3.0, False))

    add_adverbs(a, inverted, scores)
    add_american_spellings(a, scores)

    core = read_core(a.core)
    # A core word written without the dictionaries' homonym mark stands for its marked lemmas
    # too (находиться -> находиться¹), with the same lemma-level tags.
    core_words = sorted({c[0] for c in core if " " not in c[0]})
    core_gen = analyse(a.lt_proc, inverted, core_words)
    core_ana = [analyse(a.lt_proc, b, core_words) for b in a.russian_analyser]
    marked = []
    for ru, rt, en, et, direction in core:
        variants = set()
        for table in [core_gen] + core_ana:
            for lemma, tags in table.get(ru, []):
                if lemma != ru and HOMONYM.sub("", lemma) == ru and tuple(tags[:len(rt)]) == rt:
                    variants.add(lemma)
        marked.extend((v, rt, en, et, direction) for v in sorted(variants))
    core.extend(marked)
    core_lr = {(c[0], c[1]) for c in core if c[4] in ("", "LR")}
    core_rl = {(c[2], c[3]) for c in core if c[4] in ("", "RL")}

    best_en = {}
    best_ru = {}
    for (lemma, rk, en, ek), (score, generated) in scores.items():
        r, e = (lemma, rk), (en, ek)
        if r not in best_en or (score, en) < best_en[r][:2]:
            best_en[r] = (score, en, e)
        if generated and (e not in best_ru or (score, lemma) < best_ru[e][:2]):
            best_ru[e] = (score, lemma, r)

    lines = []
    for ru, rt, en, et, direction in core:
        restriction = ' r="%s"' % direction if direction else ""
        lines.append('<e%s><p><l>%s</l><r>%s</r></p></e>' % (restriction, side(ru, rt),
                                                          side(en, et)))
    count = collections.Counter()
    for (lemma, rk, en, ek) in sorted(scores):
        r, e = (lemma, rk), (en, ek)
        lr = best_en[r][2] == e and r not in core_lr
        rl = e in best_ru and best_ru[e][2] == r and e not in core_rl
        if not lr and not rl:
            continue
        restriction = "" if lr and rl else (' r="LR"' if lr else ' r="RL"')
        count["LR" if lr else ""] += 1
        count["RL" if rl else ""] += 1
        lines.append('<e%s><p><l>%s</l><r>%s</r></p></e>' % (restriction, side(lemma, rk),
                                                          side(en, ek)))
    symbols = sorted({t for line in lines for t in re.findall(r'<s n="([^"]*)"/>', line)})
    with open(a.output, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<dictionary>\n<alphabet/>\n<sdefs>\n')
        for s in symbols:
            f.write('  <sdef n="%s"/>\n' % xml.sax.saxutils.escape(s, {'"': "&quot;"}))
        f.write('</sdefs>\n<section id="main" type="standard">\n')
        f.write("\n".join(lines) + "\n</section>\n</dictionary>\n")
    sys.stderr.write("make_bidix: %d core entries, %d Russian->English, %d English->Russian\n"
                     % (len(core), count["LR"], count["RL"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
