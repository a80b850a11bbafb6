"""Translation quality, speed and memory of the local service's routes through a bridge language.

For every development set of bench/mt-routes/ (SL-TL.tsv: source, a tab, reference), or the
ones named with --pair SL-TL, starts BUILD/tools/local-service/tolmaro-local-service --port 0
afresh, waits for its ru > en pipeline (started with the service), posts every sentence as the
program does (mt_quality.translate) and prints corpus chrF (bench/chrf.py) next to the source left
unchanged, the warm median time of a post, and the memory the direction's pipelines added to the
service (RSS and PSS summed over its processes, /proc/PID/smaps_rollup, before and after).

    python3 bench/mt_routes.py BUILD [--pair SL-TL ...] [--sets DIR] [--show N]
                               [-- SERVICE_ARGS...]

The answers carry their text as KOI8-R, where a character KOI8-R has no place for comes as "?"
(the Ukrainian "і", the Belarusian "ў", accented Latin letters): the reference is scored as the
program would show it, passed through KOI8-R the same way.
"""

import argparse
import glob
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import chrf  # noqa: E402
import mt_quality  # noqa: E402

# The route families the sets are grouped in.
FAMILIES = [
    ("uk/be > en", ["uk-en", "be-en"]),
    ("en > uk/be", ["en-uk", "en-be"]),
    ("es/ca/gl > ru", ["es-ru", "ca-ru", "gl-ru"]),
    ("ru > es", ["ru-es"]),
    ("fr/it/pt > ru", ["fr-ru", "it-ru", "pt-ru"]),
    ("sr/hr > ru", ["sr-ru", "hr-ru"]),
]


def as_shown(text):
    """The text as the program shows it: through KOI8-R, "?" for what it cannot hold."""
    return text.encode("koi8-r", errors="replace").decode("koi8-r")


def tree(pid):
    pids = [pid]
    for task in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            with open(task) as f:
                for child in f.read().split():
                    pids += tree(int(child))
        except OSError:
            pass
    return pids


def memory(pid):
    """(processes, RSS KiB, PSS KiB) summed over the service and its pipelines."""
    count = rss = pss = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
            count += 1
        except OSError:
            pass
    return count, rss, pss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="build folder holding tools/local-service/")
    parser.add_argument("--pair", action="append", default=[], help="SL-TL (default: every set)")
    parser.add_argument("--sets", default=os.path.join(HERE, "mt-routes"))
    parser.add_argument("--show", type=int, default=0, help="print the first N translations")
    argv = sys.argv[1:]
    service_args = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    pairs = args.pair or sorted(os.path.basename(p)[:-4]
                                for p in glob.glob(os.path.join(args.sets, "*-*.tsv")))
    binary = os.path.join(args.build, "tools", "local-service", "tolmaro-local-service")
    scored = {}
    for pair in pairs:
        sl, tl = pair.split("-", 1)
        sources, references = mt_quality.read_set(os.path.join(args.sets, f"{pair}.tsv"))
        references = [as_shown(r) for r in references]
        proc, address = mt_quality.start_service(binary, service_args)
        try:
            mt_quality.translate(address, "Привет.", "ru", "en")  # waits for the warm ru > en
            before = memory(proc.pid)
            outputs, times, failures = mt_quality.run_direction(address, sources, sl, tl)
            after = memory(proc.pid)
        finally:
            proc.terminate()
            proc.wait(timeout=30)
        score = chrf.corpus_chrf(outputs, references)
        unchanged = chrf.corpus_chrf([as_shown(s) for s in sources], references)
        warm = statistics.median(times[1:]) if len(times) > 1 else float("nan")
        failed = ", ".join(f"{n} x {status}" for status, n in sorted(failures.items()))
        scored[pair] = (outputs, references)
        print(f"{sl}->{tl}: chrF {score:5.1f}   source unchanged {unchanged:5.1f}   "
              f"{len(sources)} sentences, first post {times[0] * 1000:.0f} ms, "
              f"warm median {warm * 1000:.1f} ms   pipelines added: "
              f"{after[0] - before[0]} processes, RSS {(after[1] - before[1]) / 1024:.0f} MiB, "
              f"PSS {(after[2] - before[2]) / 1024:.0f} MiB"
              + (f"   failed: {failed}" if failed else ""))
        for i in range(min(args.show, len(outputs))):
            print(f"  {sources[i]}\n    -> {outputs[i]}\n    ref {references[i]}")
    for name, members in FAMILIES:
        present = [m for m in members if m in scored]
        if len(present) < 2:
            continue
        outputs = [o for m in present for o in scored[m][0]]
        references = [r for m in present for r in scored[m][1]]
        print(f"family {name}: chrF {chrf.corpus_chrf(outputs, references):5.1f} "
              f"({', '.join(present)})")


if __name__ == "__main__":
    main()
