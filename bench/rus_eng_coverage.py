#!/usr/bin/env python3
"""Coverage of the Russian <-> English pair on the commonest words, each direction.

    python3 bench/rus_eng_coverage.py BUILD [--n 1000 3000 5000] [--missing K] [--lists DIR]
                                      [--words FILE ...]

BUILD is a build folder with the pair's data built in it (target tolmaro_rus_eng_data). The word
lists are tools/rus-eng/freq/ru.tsv and en.tsv (made by tools/rus-eng/freq/make_freq.py from text
that Debian packages carry). Every word is run alone, as its own null-flushed request, through the
pair's mode file (share/tolmaro/modes/rus-eng.mode, eng-rus.mode) twice:

- dictionary: up to and with the bilingual dictionary; the word counts when the analyser knows
  it and the dictionary translates every unit it becomes (no "*" unknown, no "@" untranslated);
- output: through the whole pipeline; the word counts when the answer is not empty and holds no
  letter of the source language's alphabet (a word the pair cannot translate comes out as
  itself or as its base form, in the source alphabet).

--words measures word lists of one's own instead (one word or phrase a line, '#' comments; the
everyday lists tools/rus-eng/freq/everyday-ru.txt and everyday-en.txt): a list in Cyrillic goes
ru->en, one in Latin letters en->ru, every word of it counted (--n is ignored).

Prints, per direction and N, the share of the N commonest words covered each way, and with
--missing K the K commonest words not covered (with the dictionary stage's output).
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CYRILLIC = re.compile(r"[А-Яа-яЁё]")
LATIN = re.compile(r"[A-Za-z]")
ENGINE = ("lt-", "apertium-", "cg-proc", "lrx-proc")


def read_words(path, limit):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            out.append(line.split("\t")[0])
            if len(out) >= limit:
                break
    return out


def stages_of(mode_path, upto_bidix):
    """The mode file's commands, null-flushing, with its relative paths resolved."""
    with open(mode_path, encoding="utf-8") as f:
        text = f.read().strip()
    folder = os.path.dirname(os.path.abspath(mode_path))
    stages = []
    for part in text.split("|"):
        words = [w if w != "$1" else "-n" for w in shlex.split(part)]
        words = [os.path.join(folder, w) if w.startswith(("./", "../")) else w for w in words]
        name = os.path.basename(words[0])
        if name.startswith(ENGINE) and "-z" not in words:
            words.insert(1, "-z")
        stages.append(words)
        if upto_bidix and name == "lt-proc" and "-b" in words:
            break
    return stages


def run(stages, words):
    """Each word through the stages as a request of its own; the answers in order."""
    procs = []
    stdin = subprocess.PIPE
    for k, cmd in enumerate(stages):
        proc = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        if k:
            procs[-1].stdout.close()
        procs.append(proc)
        stdin = proc.stdout
    data = "".join(w + ".\n\0" for w in words).encode("utf-8")
    import threading
    writer = threading.Thread(target=lambda: (procs[0].stdin.write(data), procs[0].stdin.close()))
    writer.start()
    out = procs[-1].stdout.read().decode("utf-8", "replace")
    writer.join()
    for proc in procs:
        proc.wait()
    answers = out.split("\0")
    return answers[:len(words)] + [""] * (len(words) - len(answers))


def translated_by_dictionary(answer):
    units = re.findall(r"\^((?:[^$\\]|\\.)*)\$", answer)
    content = [u for u in units if not re.search(r"<(sent|cm|guio|punct|lpar|rpar)>", u)]
    if not content:
        return False
    return all("/*" not in u and "/@" not in u and not u.startswith("*") for u in content)


def translated_output(answer, source_letters):
    text = answer.strip().rstrip(".").strip()
    return bool(text) and not source_letters.search(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--n", type=int, nargs="+", default=[1000, 3000, 5000])
    p.add_argument("--missing", type=int, default=0)
    p.add_argument("--lists", default=os.path.join(ROOT, "tools", "rus-eng", "freq"))
    p.add_argument("--words", nargs="+", default=[],
                   help="word lists of one's own (Cyrillic: ru->en; Latin: en->ru), all words")
    a = p.parse_args()
    own = {"ru": [], "en": []}
    for path in a.words:
        words = read_words(path, 10 ** 9)
        own["ru" if sum(bool(CYRILLIC.search(w)) for w in words) * 2 > len(words) else "en"] += words
    modes = os.path.join(a.build, "share", "tolmaro", "modes")
    top = max(a.n)
    for name, mode, source_letters in (("ru->en", "rus-eng.mode", CYRILLIC),
                                       ("en->ru", "eng-rus.mode", LATIN)):
        if a.words:
            words = own[name[:2]]
            if not words:
                continue
            sizes = [len(words)]
        else:
            words = read_words(os.path.join(a.lists, name[:2] + ".tsv"), top)
            sizes = a.n
        lexical = run(stages_of(os.path.join(modes, mode), True), words)
        full = run(stages_of(os.path.join(modes, mode), False), words)
        dic = [translated_by_dictionary(x) for x in lexical]
        out = [translated_output(x, source_letters) for x in full]
        for n in sizes:
            m = min(n, len(words))
            print("%s  N=%-5d dictionary %5.1f %%   output %5.1f %%"
                  % (name, n, 100.0 * sum(dic[:m]) / m, 100.0 * sum(out[:m]) / m))
        if a.missing:
            shown = 0
            for k, w in enumerate(words):
                if shown >= a.missing:
                    break
                if not out[k] or not dic[k]:
                    shown += 1
                    print("  %5d %-16s %-24s %s" % (k + 1, w, " ".join(full[k].split())[:24],
                                                    " ".join(lexical[k].split())[:110]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
