"""Translation quality of the local service on the development set, both directions.

Starts BUILD/tools/local-service/tolmaro-local-service --port 0, posts every item of the set
to /translate_a/t as the program does (form fields text, sl, tl, client; UTF-8), reads the
answer's "trans" texts (KOI8-R bytes), and prints for ru->en and en->ru: corpus chrF
(bench/chrf.py) next to the source left unchanged, the share of answers holding an untranslated
word (see untranslated_words), and the warm median time of a post.

By default the text is posted as the program posts it: its source normalisation (CR LF becomes
a blank, a run of n dots becomes n mod 3 commas: "." -> ",", "..." -> nothing) is applied first,
so the figures are those of what a user gets. --raw posts the text as written.

    python3 bench/mt_quality.py BUILD [--data bench/mt-dev/ru-en.tsv] [--raw] [--out DIR]
                                [--show N] [-- SERVICE_ARGS...]

The set is one pair a line: Russian, a tab, English. --out writes the translations (one a line,
in the set's order) to DIR/ru-en.txt and DIR/en-ru.txt.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import chrf  # noqa: E402


def normalise_source(text):
    """The text as the program posts it (translate/answer_text.cc, NormaliseSource): CR LF
    becomes a blank, a lone CR stays, and every run of n dots becomes n mod 3 commas."""
    text = text.replace("\r\n", " ")
    return re.sub(r"\.+", lambda m: "," * (len(m.group()) % 3), text)


# A word left in the source's script: in an English answer any run of Cyrillic letters, in a
# Russian answer a run of two or more Latin letters (a lone "C" or "x" is a symbol as often
# as a word).
FOREIGN_WORD = {"en": re.compile(r"[\u0400-\u04ff]+"), "ru": re.compile(r"[A-Za-z]{2,}")}


def untranslated_words(answer, reference, tl):
    """The words of the answer in the source's script that the reference does not hold
    (compared ignoring case), so a name or brand the reference keeps as written is no fault."""
    pattern = FOREIGN_WORD[tl]
    kept = {w.casefold() for w in pattern.findall(reference)}
    return [w for w in pattern.findall(answer) if w.casefold() not in kept]


def untranslated_count(answers, references, tl):
    """How many answers hold at least one untranslated word."""
    return sum(1 for a, r in zip(answers, references) if untranslated_words(a, r, tl))


def read_set(path):
    ru, en = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip():
                continue
            parts = line.split("\t")
            if len(parts) != 2:
                raise SystemExit(f"{path}:{number}: expected two fields separated by a tab")
            ru.append(parts[0].strip())
            en.append(parts[1].strip())
    return ru, en


def start_service(binary, extra):
    proc = subprocess.Popen([binary, "--port", "0", "--quiet", *extra], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    if not line.startswith("listening "):
        proc.kill()
        proc.wait()
        raise SystemExit(f"the service did not start: {line!r}")
    return proc, line.split()[1]


def translate(address, text, sl, tl):
    """(translation or None on failure, status text, seconds)."""
    body = urllib.parse.urlencode({"ie": "UTF-8", "text": text, "tl": tl, "sl": sl,
                                   "client": "x"}).encode("ascii")
    request = urllib.request.Request(f"http://{address}/translate_a/t", data=body, method="POST")
    start = time.perf_counter()
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            raw = answer.read()
    except urllib.error.HTTPError as e:
        return None, f"{e.code} {e.reason}", time.perf_counter() - start
    except OSError as e:
        return None, str(e), time.perf_counter() - start
    seconds = time.perf_counter() - start
    parsed = json.loads(raw.decode("koi8-r"))
    return "".join(s.get("trans", "") for s in parsed.get("sentences", [])), "200", seconds


def run_direction(address, sources, sl, tl):
    outputs, times, failures = [], [], {}
    for text in sources:
        out, status, seconds = translate(address, text, sl, tl)
        times.append(seconds)
        if out is None:
            failures[status] = failures.get(status, 0) + 1
            out = ""
        outputs.append(out)
    return outputs, times, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="build folder holding tools/local-service/")
    parser.add_argument("--data", default=os.path.join(HERE, "mt-dev", "ru-en.tsv"))
    parser.add_argument("--raw", action="store_true",
                        help="post the text as written, without the program's normalisation")
    parser.add_argument("--out", help="folder for the translations")
    parser.add_argument("--show", type=int, default=0, help="print the first N translations")
    argv = sys.argv[1:]
    service_args = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    ru, en = read_set(args.data)

    def post(texts):
        return list(texts) if args.raw else [normalise_source(t) for t in texts]
    binary = os.path.join(args.build, "tools", "local-service", "tolmaro-local-service")
    proc, address = start_service(binary, service_args)
    try:
        results = {}
        for sl, tl, sources, references in (("ru", "en", ru, en), ("en", "ru", en, ru)):
            outputs, times, failures = run_direction(address, post(sources), sl, tl)
            results[(sl, tl)] = (outputs, times, failures, sources, references)
    finally:
        proc.terminate()
        proc.wait(timeout=30)

    print(f"set: {args.data}, {len(ru)} items; posted "
          + ("as written (--raw)" if args.raw else "as the program posts it (normalised)"))
    for (sl, tl), (outputs, times, failures, sources, references) in results.items():
        score = chrf.corpus_chrf(outputs, references)
        unchanged = chrf.corpus_chrf(sources, references)
        warm = statistics.median(times[1:]) if len(times) > 1 else float("nan")
        left = untranslated_count(outputs, references, tl)
        failed = ", ".join(f"{n} x {status}" for status, n in sorted(failures.items()))
        share = 100 * left / max(len(outputs), 1)
        print(f"{sl}->{tl}: chrF {score:5.1f}   source unchanged {unchanged:5.1f}   "
              f"untranslated word in {share:4.1f}% ({left} of {len(outputs)})   "
              f"first post {times[0] * 1000:.0f} ms, warm median {warm * 1000:.1f} ms"
              + (f"   failed: {failed}" if failed else ""))
        for i in range(min(args.show, len(outputs))):
            print(f"  {post([sources[i]])[0]}\n    -> {outputs[i]}\n    ref {references[i]}")
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            with open(os.path.join(args.out, f"{sl}-{tl}.txt"), "w", encoding="utf-8") as f:
                f.write("".join(o.replace("\n", " ") + "\n" for o in outputs))


if __name__ == "__main__":
    main()
