#!/usr/bin/env python3
"""The translation data of the Windows download: mode files and the pairs' files they read.

  windows_data.py --list LIST --modes DIR [--modes DIR ...] --programs DIR [--programs DIR ...]
                  [--extra-mode NAME ...] --out FOLDER [--report FILE]

LIST is what `tolmaro-local-service --list` prints on Linux ("ru-en rus-eng" for a direction,
"uk-en via ru (ukr-rus rus-eng)" for a route); the modes are looked up in the --modes folders
in that order (the first folder holding NAME.mode wins, as in the service). A mode is shipped
when every program it runs is a NAME.exe in one of the --programs folders; the others are left
out, with the programs they lack. --extra-mode names modes the service runs besides the
directions (a route's preparing mode); they are shipped on the same terms.

For each shipped mode FOLDER/data/modes/NAME.mode is written in the syntax the service reads,
with every program as a bare name and every data path relative to data/modes
(`../apertium-bel-rus/bel-rus.automorf.bin`); the files (or folders) the paths name are copied
to FOLDER/data/<the same place>. A data path is placed by where it lies under the folder above
its mode folder: /usr/share/apertium/apertium-bel-rus/x (modes in /usr/share/apertium/modes)
goes to data/apertium-bel-rus/x, <build>/share/tolmaro/rus-eng (modes in
<build>/share/tolmaro/modes) to data/rus-eng.

The report (--report, else standard output) has one line per direction or route:
  offline ru-en rus-eng
  offline uk-en via ru (ukr-rus rus-eng)
  left-out ca-en cat-eng: lsx-proc apertium-anaphora
  left-out ca-ru via en (cat-eng eng-rus): cat-eng
  offline mode Cyrl-Latn            (an --extra-mode)

  windows_data.py readme TEMPLATE [--report REPORT] [--set NAME=VALUE ...]
prints README.txt from resources/windows/README.txt.in: with a report, its @@offline blocks
and the lists of directions made from the report; without, its @@online-only blocks.
"""

import argparse
import os
import re
import shutil
import sys

# Characters the service refuses outside quotes (a shell's operators), as it reads mode files.
_SHELL_CHARS = set(";&<>`(){}*?[]~#!")


class ModeError(Exception):
    pass


def parse_mode(text):
    """The stages of a mode file: a list of stages, each a list of (word, quoted) pairs.

    Mirrors the service's reader: blanks part words, `|` parts stages, single quotes keep
    anything, double quotes anything but $ ` \\, a backslash keeps the next character; a shell
    operator outside quotes, or an unquoted $ other than $1 and $2, is refused."""
    stages = [[]]
    word, in_word, quoted = [], False, False

    def end_word():
        nonlocal word, in_word, quoted
        if in_word:
            text_ = "".join(word)
            if not quoted and "$" in text_ and text_ not in ("$1", "$2"):
                raise ModeError("a shell expansion: %s" % text_)
            stages[-1].append((text_, quoted))
        word, in_word, quoted = [], False, False

    i = 0
    while i < len(text):
        c = text[i]
        if c in " \t\r\n":
            end_word()
        elif c == "|":
            end_word()
            if not stages[-1]:
                raise ModeError("an empty stage")
            stages.append([])
        elif c in "'\"":
            close = text.find(c, i + 1)
            if close < 0:
                raise ModeError("an unclosed quote")
            inside = text[i + 1:close]
            if c == '"' and any(x in inside for x in "$`\\"):
                raise ModeError("an expansion in double quotes: %s" % inside)
            word.append(inside)
            in_word = quoted = True
            i = close
        elif c == "\\":
            if i + 1 >= len(text):
                raise ModeError("a backslash at the end")
            i += 1
            word.append(text[i])
            in_word = quoted = True
        elif c in _SHELL_CHARS and not (c == "#" and in_word):
            raise ModeError("a shell operator: %s" % c)
        else:
            word.append(c)
            in_word = True
        i += 1
    end_word()
    if not stages[-1]:
        raise ModeError("an empty stage")
    return stages


_PLAIN = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=+,:@%")


def quote_word(word, quoted):
    """A word as the mode file writes it: bare when it can be, else in single quotes."""
    if not quoted and word in ("$1", "$2"):
        return word
    if word and all(c in _PLAIN for c in word):
        return word
    if "'" in word:
        raise ModeError("a quote inside a word: %s" % word)
    return "'%s'" % word


def is_data_path(word):
    return word.startswith(("/", "./", "../"))


def program_name(word):
    """The bare name of a stage's program: /usr/bin/lt-proc and ../../../libexec/tolmaro/x give
    lt-proc and x."""
    return word.rstrip("/").rsplit("/", 1)[-1]


class Packer:
    def __init__(self, modes_dirs, program_dirs, out):
        self.modes_dirs = [os.path.abspath(d) for d in modes_dirs]
        # The folder above each modes folder is where its data paths are placed from (links
        # resolved: a path is placed, and kept inside, by where it really leads).
        self.roots = [os.path.realpath(os.path.dirname(d)) for d in self.modes_dirs]
        self.programs = set()
        for folder in program_dirs:
            for name in os.listdir(folder):
                if name.lower().endswith(".exe"):
                    self.programs.add(name[:-4])
        self.out = out
        self.copied = {}  # destination (relative to data/) -> source

    def find_mode(self, name):
        for folder in self.modes_dirs:
            path = os.path.join(folder, name + ".mode")
            if os.path.isfile(path):
                return path
        raise ModeError("no %s.mode in %s" % (name, " ".join(self.modes_dirs)))

    def missing_programs(self, stages):
        missing = []
        for stage in stages:
            name = program_name(stage[0][0])
            if name not in self.programs and name not in missing:
                missing.append(name)
        return missing

    def place(self, path, mode_dir):
        """The place under data/ of a data path of a mode in mode_dir."""
        source = os.path.realpath(path if path.startswith("/") else os.path.join(mode_dir, path))
        for root in self.roots:
            if source.startswith(root + os.sep):
                relative = os.path.relpath(source, root)
                if relative.split(os.sep)[0] == "modes":
                    break
                return source, relative.replace(os.sep, "/")
        raise ModeError("%s lies under none of %s" % (source, " ".join(self.roots)))

    def ship(self, name):
        """Writes data/modes/NAME.mode and copies the files it reads."""
        path = self.find_mode(name)
        with open(path, encoding="utf-8") as f:
            stages = parse_mode(f.read())
        mode_dir = os.path.dirname(path)
        written = []
        for stage in stages:
            words = [program_name(stage[0][0])]
            for word, quoted in stage[1:]:
                if is_data_path(word):
                    source, relative = self.place(word, mode_dir)
                    self.copy(source, relative)
                    word = "../" + relative
                words.append(quote_word(word, quoted))
            written.append(" ".join(words))
        modes = os.path.join(self.out, "data", "modes")
        os.makedirs(modes, exist_ok=True)
        with open(os.path.join(modes, name + ".mode"), "w", encoding="utf-8", newline="\n") as f:
            f.write(" | ".join(written) + "\n")

    def copy(self, source, relative):
        known = self.copied.get(relative)
        if known is not None:
            if known != source:
                raise ModeError("%s and %s both go to data/%s" % (known, source, relative))
            return
        if not os.path.exists(source):
            raise ModeError("a mode reads %s, which is missing" % source)
        if os.path.isdir(source):
            self.check_inside(source)
        target = os.path.join(self.out, "data", relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(source):
            shutil.copytree(source, target, dirs_exist_ok=True)
        else:
            shutil.copyfile(source, target)
        self.copied[relative] = source

    def check_inside(self, folder):
        """Refuses a folder to be copied whole when a link in it leads out of the data (the
        folders above the modes folders)."""
        seen = set()
        for here, dirs, files in os.walk(folder, followlinks=True):
            real_here = os.path.realpath(here)
            if real_here in seen:
                dirs[:] = []
                continue
            seen.add(real_here)
            for name in dirs + files:
                real = os.path.realpath(os.path.join(here, name))
                if not any(real.startswith(root + os.sep) for root in self.roots):
                    raise ModeError("%s leads out of the data, to %s"
                                    % (os.path.join(here, name), real))


def read_list(text):
    """(directions, routes) from the service's --list: [(codes, mode)], [(codes, via, [modes])]."""
    directions, routes = [], []
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if len(words) == 2:
            directions.append((words[0], words[1]))
        elif len(words) >= 4 and words[1] == "via" and "(" in line and line.endswith(")"):
            via = line[line.index(" via ") + 5:line.index(" (")]
            modes = line[line.index("(") + 1:-1].split()
            routes.append((words[0], via, modes))
        else:
            raise ModeError("not a line of --list: %s" % line)
    return directions, routes


def pack(list_text, modes_dirs, program_dirs, out, extra_modes=()):
    """Ships what can be shipped; returns the report's lines."""
    directions, routes = read_list(list_text)
    packer = Packer(modes_dirs, program_dirs, out)
    lacking = {}  # mode -> the programs it lacks ([] when shipped)
    for mode in [m for _, m in directions] + list(extra_modes):
        if mode in lacking:
            continue
        with open(packer.find_mode(mode), encoding="utf-8") as f:
            lacking[mode] = packer.missing_programs(parse_mode(f.read()))
        if not lacking[mode]:
            packer.ship(mode)
    report = []
    for codes, mode in directions:
        if lacking[mode]:
            report.append("left-out %s %s: %s" % (codes, mode, " ".join(lacking[mode])))
        else:
            report.append("offline %s %s" % (codes, mode))
    for codes, via, modes in routes:
        missing = [m for m in modes if lacking.get(m, ["?"])]
        line = "%s via %s (%s)" % (codes, via, " ".join(modes))
        if missing:
            report.append("left-out %s: %s" % (line, " ".join(missing)))
        else:
            report.append("offline " + line)
    for mode in extra_modes:
        if lacking[mode]:
            report.append("left-out mode %s: %s" % (mode, " ".join(lacking[mode])))
        else:
            report.append("offline mode %s" % mode)
    return report


def _grouped(items, width=84):
    """Lines of "  SOURCE[ > BRIDGE...] > T1, T2, ..." from (head, target) pairs, in order."""
    groups = {}
    for head, target in items:
        groups.setdefault(head, []).append(target)
    lines = []
    for head, targets in groups.items():
        line = "  %s > " % head
        for i, target in enumerate(targets):
            word = target + ("," if i + 1 < len(targets) else "")
            if len(line) + len(word) > width and not line.endswith("> "):
                lines.append(line.rstrip())
                line = " " * (len(head) + 5)
            line += word + " "
        lines.append(line.rstrip())
    return lines or ["  -"]


def readme_lists(report):
    """README.txt's lists from the report's lines: {placeholder: text}."""
    offline, routed, left_out, left_routes = [], [], [], []
    for line in report:
        state, rest = line.split(" ", 1)
        if rest.startswith("mode "):
            continue
        what, _, lacks = rest.partition(": ")
        words = what.split()
        source, target = words[0].split("-", 1)
        if len(words) > 2 and words[1] == "via":
            bridges = words[2:words.index(next(w for w in words if w.startswith("(")))]
            head = " > ".join([source] + bridges)
            (routed if state == "offline" else left_routes).append((head, target))
        elif state == "offline":
            offline.append((source, target))
        else:
            left_out.append("  %s > %s (%s)" % (source, target, ", ".join(lacks.split())))
    return {"OFFLINE_DIRECTIONS": "\n".join(_grouped(offline)),
            "ROUTED_DIRECTIONS": "\n".join(_grouped(routed)),
            "LEFT_OUT_DIRECTIONS": "\n".join(left_out or ["  -"]),
            "LEFT_OUT_ROUTES": "\n".join(_grouped(left_routes))}


def fill_readme(template, values, report=None):
    """README.txt from its template: the @@offline blocks when there is a report (their lists
    made from it), else the @@online-only ones; then @NAME@ replaced from values."""
    keep = "@@offline" if report is not None else "@@online-only"
    values = dict(values)
    if report is not None:
        values.update(readme_lists(report))
    out, block = [], None
    for line in template.splitlines():
        if line in ("@@offline", "@@online-only"):
            block = line
        elif line == "@@end":
            block = None
        elif block is None or block == keep:
            out.append(line)
    text = "\n".join(out) + "\n"
    for name, value in values.items():
        text = text.replace("@%s@" % name, value)
    left = re.findall(r"@[A-Z_]+@", text)
    if left:
        raise ModeError("README.txt keeps %s" % " ".join(sorted(set(left))))
    return text


def readme_main(argv):
    parser = argparse.ArgumentParser(prog="windows_data.py readme",
                                     description="README.txt from its template")
    parser.add_argument("template")
    parser.add_argument("--report", help="the report of the offline part (none: no offline part)")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args(argv)
    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    report = None
    if args.report:
        with open(args.report, encoding="utf-8") as f:
            report = f.read().splitlines()
    try:
        sys.stdout.write(fill_readme(template, dict(v.split("=", 1) for v in args.set), report))
    except ModeError as e:
        print("windows_data: %s" % e, file=sys.stderr)
        return 1
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["readme"]:
        return readme_main(argv[1:])
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", required=True, help="the output of tolmaro-local-service --list")
    parser.add_argument("--modes", action="append", required=True, help="a folder of mode files")
    parser.add_argument("--programs", action="append", required=True,
                        help="a folder of the Windows programs (NAME.exe)")
    parser.add_argument("--extra-mode", action="append", default=[])
    parser.add_argument("--out", required=True, help="the download's folder")
    parser.add_argument("--report")
    args = parser.parse_args(argv)
    with open(args.list, encoding="utf-8") as f:
        list_text = f.read()
    try:
        report = pack(list_text, args.modes, args.programs, args.out, args.extra_mode)
    except (ModeError, OSError) as e:
        print("windows_data: %s" % e, file=sys.stderr)
        return 1
    text = "".join(line + "\n" for line in report)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
