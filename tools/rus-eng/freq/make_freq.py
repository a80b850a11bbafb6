#!/usr/bin/env python3
"""Frequency lists of Russian and English words from text that Debian packages carry.

    python3 tools/rus-eng/freq/make_freq.py [--out DIR] [--top N]

Writes DIR/ru.tsv and DIR/en.tsv (default: this folder): one word a line, commonest first,
"word TAB programs TAB dictionary" where the two numbers are how many documents of each group
hold the word. The rank is the mean of the word's share of documents in the two groups, so that
neither the technical words of programs nor the dictionary's own wording decide alone:

- programs: every translation catalogue under /usr/share/locale/ru/LC_MESSAGES (a .mo file is one
  document; Russian from its translations, English from its original strings), every Russian
  manual page under /usr/share/man/ru with the English page of the same name, and vimtutor's
  Russian and English text;
- dictionary: the entries of the Mueller English-Russian dictionary (mueller7-dict), an entry one
  document: the Russian of its translations and examples, the English of its examples (the
  headword left out).

Words are lower-cased; Russian words are runs of Cyrillic letters (a hyphen inside kept: кто-то),
English ones runs of Latin letters; one-letter words are kept only where the language has them
(a, i; в, и, к, о, с, у, я, а). The lists are committed; run this again after a Debian upgrade.

It also writes DIR/glossary.tsv: the one-word strings of the translation catalogues and their
one-word Russian translations ("english TAB russian TAB catalogues", as written, lower-cased,
mnemonic marks and trailing dots or colons dropped) with the number of catalogues holding each; the
dictionary builder (make_bidix.py --glossary) takes from it the words Mueller's dictionary lacks
(file, user, server) and prefers Mueller's senses it confirms.
"""
import argparse
import collections
import glob
import gzip
import os
import re
import struct
import subprocess
import sys

RU = re.compile(r"[а-яё]+(?:-[а-яё]+)*")
EN = re.compile(r"[a-z]+")
ONE_LETTER = {"a", "i", "в", "и", "к", "о", "с", "у", "я", "а"}
MUELLER = "/usr/share/dictd/mueller7.dict.dz"


def words(text, pattern):
    return {w for w in pattern.findall(text.lower().replace("ё", "ё"))
            if len(w) > 1 or w in ONE_LETTER}


def mo_strings(path):
    """(original, translation) pairs of a compiled gettext catalogue."""
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, orig_at, trans_at = struct.unpack(order + "4I", data[4:20])
    pairs = []
    for k in range(count):
        olen, ooff = struct.unpack(order + "2I", data[orig_at + 8 * k:orig_at + 8 * k + 8])
        tlen, toff = struct.unpack(order + "2I", data[trans_at + 8 * k:trans_at + 8 * k + 8])
        original = data[ooff:ooff + olen].decode("utf-8", "replace")
        translation = data[toff:toff + tlen].decode("utf-8", "replace")
        if original:  # the empty original holds the catalogue's header
            pairs.append((original, translation))
    return pairs


def one_word(text, pattern):
    text = text.replace("_", "").replace("&", "").strip().rstrip(".:…").strip()
    return text.lower() if pattern.fullmatch(text.lower()) else None


def glossary():
    """{(english, russian): catalogues} of the one-word strings of the catalogues."""
    pairs = collections.Counter()
    for mo in sorted(glob.glob("/usr/share/locale/ru/LC_MESSAGES/*.mo")):
        seen = set()
        for original, translation in mo_strings(mo):
            en = one_word(original.split("\0")[0], re.compile(r"[a-z]+"))
            ru = one_word(translation.split("\0")[0], re.compile(r"[а-яё]+"))
            if en and ru and len(en) > 1:
                seen.add((en, ru))
        pairs.update(seen)
    return dict(pairs)


def man_text(path):
    """A manual page's text without its troff requests and escapes."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = re.sub(r"^\.\S+", " ", text, flags=re.M)      # requests (.TH, .B ...)
    text = re.sub(r"\\f[A-Z0-9]|\\\(..|\\.", " ", text)  # font changes, escapes
    return text


def program_documents():
    """(russian text, english text) per document of the programs group."""
    for mo in sorted(glob.glob("/usr/share/locale/ru/LC_MESSAGES/*.mo")):
        pairs = mo_strings(mo)
        yield " ".join(t for _, t in pairs), " ".join(o for o, _ in pairs)
    for page in sorted(glob.glob("/usr/share/man/ru/man*/*.gz")):
        section, name = page.split("/")[-2:]
        english = "/usr/share/man/%s/%s" % (section, name)
        yield man_text(page), man_text(english) if os.path.exists(english) else ""
    for ru in glob.glob("/usr/share/vim/vim*/tutor/tutor.ru.utf-8")[:1]:
        en = os.path.join(os.path.dirname(ru), "tutor")
        with open(ru, encoding="utf-8", errors="replace") as f:
            ru_text = f.read()
        en_text = ""
        if os.path.exists(en):
            with open(en, encoding="latin-1") as f:
                en_text = f.read()
        yield ru_text, en_text


def mueller_documents():
    with gzip.open(MUELLER, "rt", encoding="utf-8", errors="replace") as f:
        head, body = None, []
        for line in f:
            if line.strip() and not line[0].isspace():
                if head is not None:
                    yield head, " ".join(body)
                head, body = line.strip(), []
            elif line.strip():
                body.append(line.strip())
        if head is not None:
            yield head, " ".join(body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    p.add_argument("--top", type=int, default=10000)
    a = p.parse_args()
    df = {lang: [collections.Counter(), collections.Counter()] for lang in ("ru", "en")}
    docs = [0, 0]
    for ru_text, en_text in program_documents():
        docs[0] += 1
        df["ru"][0].update(words(ru_text, RU))
        df["en"][0].update(words(en_text, EN))
    for head, body in mueller_documents():
        if head.startswith("00-"):
            continue
        docs[1] += 1
        body = re.sub(r"\[[^\]]*\]", " ", body)  # transcriptions
        body = re.sub(r"_[^\s.]+\.", " ", body)  # labels (_n., _разг.)
        df["ru"][1].update(words(body, RU))
        english = words(body, EN)
        english.discard(head.lower())
        df["en"][1].update(english)
    for lang in ("ru", "en"):
        programs, dictionary = df[lang]
        top = [max(programs.values()), max(dictionary.values())]
        score = {w: programs[w] / top[0] + dictionary[w] / top[1]
                 for w in set(programs) | set(dictionary)}
        ranked = sorted(score, key=lambda w: (-score[w], w))[:a.top]
        with open(os.path.join(a.out, lang + ".tsv"), "w", encoding="utf-8") as f:
            f.write("# word\tprograms (of %d documents)\tdictionary (of %d entries): "
                    "made by make_freq.py\n" % (docs[0], docs[1]))
            for w in ranked:
                f.write("%s\t%d\t%d\n" % (w, programs[w], dictionary[w]))
    pairs = glossary()
    with open(os.path.join(a.out, "glossary.tsv"), "w", encoding="utf-8") as f:
        f.write("# english\trussian\tcatalogues: one-word strings of the translation catalogues,"
                " made by make_freq.py\n")
        for (en, ru), n in sorted(pairs.items(), key=lambda x: (-x[1], x[0])):
            f.write("%s\t%s\t%d\n" % (en, ru, n))
    sys.stderr.write("make_freq: %d program documents, %d dictionary entries\n" % tuple(docs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
