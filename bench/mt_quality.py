"""Translation quality of the local service on the development set, both directions.

Starts BUILD/tools/local-service/tolmaro-local-service --port 0, posts every sentence of the set
to /translate_a/t as the program does (form fields text, sl, tl, client; UTF-8), reads the
answer's "trans" texts (KOI8-R bytes), and prints corpus chrF (bench/chrf.py) for ru->en and
en->ru next to the source left unchanged, with the warm median time of a post.

    python3 bench/mt_quality.py BUILD [--data bench/mt-dev/ru-en.tsv] [--out DIR]
                                [--show N] [-- SERVICE_ARGS...]

The set is one pair a line: Russian, a tab, English. --out writes the translations (one a line,
in the set's order) to DIR/ru-en.txt and DIR/en-ru.txt.
"""

import argparse
import json
import os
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
    parser.add_argument("--out", help="folder for the translations")
    parser.add_argument("--show", type=int, default=0, help="print the first N translations")
    argv = sys.argv[1:]
    service_args = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    ru, en = read_set(args.data)
    binary = os.path.join(args.build, "tools", "local-service", "tolmaro-local-service")
    proc, address = start_service(binary, service_args)
    try:
        results = {}
        for sl, tl, sources, references in (("ru", "en", ru, en), ("en", "ru", en, ru)):
            outputs, times, failures = run_direction(address, sources, sl, tl)
            results[(sl, tl)] = (outputs, times, failures, sources, references)
    finally:
        proc.terminate()
        proc.wait(timeout=30)

    print(f"development set: {args.data}, {len(ru)} sentences")
    for (sl, tl), (outputs, times, failures, sources, references) in results.items():
        score = chrf.corpus_chrf(outputs, references)
        unchanged = chrf.corpus_chrf(sources, references)
        warm = statistics.median(times[1:]) if len(times) > 1 else float("nan")
        failed = ", ".join(f"{n} x {status}" for status, n in sorted(failures.items()))
        print(f"{sl}->{tl}: chrF {score:5.1f}   source unchanged {unchanged:5.1f}   "
              f"first post {times[0] * 1000:.0f} ms, warm median {warm * 1000:.1f} ms"
              + (f"   failed: {failed}" if failed else ""))
        for i in range(min(args.show, len(outputs))):
            print(f"  {sources[i]}\n    -> {outputs[i]}\n    ref {references[i]}")
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            with open(os.path.join(args.out, f"{sl}-{tl}.txt"), "w", encoding="utf-8") as f:
                f.write("".join(o.replace("\n", " ") + "\n" for o in outputs))


if __name__ == "__main__":
    main()
