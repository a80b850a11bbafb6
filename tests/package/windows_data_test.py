#!/usr/bin/env python3
"""scripts/windows_data.py on a small fixture made in a scratch folder: a Debian-style pair
(absolute paths in quotes, $1 and $2), a pair of ours (../ paths, programs in ../../../libexec),
a mode whose program the engine lacks, a mode name in both folders, routes; then the faults.

  windows_data_test.py SCRIPTS_DIR
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))
import windows_data  # noqa: E402


def write(path, text=""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="windows-data-test.")
        self.addCleanup(shutil.rmtree, self.tmp)
        t = self.tmp
        deb = t + "/debian"              # as /usr/share/apertium
        own = t + "/build/share/tolmaro"  # as a Linux build's share/tolmaro
        self.deb_modes, self.own_modes = deb + "/modes", own + "/modes"
        pair = deb + "/apertium-bel-rus"
        for name in ("bel-rus.automorf.bin", "bel-rus.prob", "bel-rus.autogen.bin",
                     "bel-rus.unread.bin", "my file.bin", "rus-bel.autosep.bin"):
            write(pair + "/" + name, name)
        write(deb + "/apertium-rus-ukr/rus-ukr.rlx.bin", "rlx")
        write(deb + "/apertium-rus-ukr/rus-ukr.automorf.bin", "debian's analyser")
        write(own + "/rus-eng/rus.automorf.bin", "ours")
        write(own + "/rus-eng/lists.tsv", "lists")
        write(own + "/rus-eng/sub/core.tsv", "core")
        write(self.deb_modes + "/bel-rus.mode",
              "lt-proc -w '%s/bel-rus.automorf.bin' | apertium-tagger -g $2 '%s/bel-rus.prob' | "
              "lt-proc $1 \"%s/my file.bin\" | lt-proc -p '%s/bel-rus.autogen.bin'\n"
              % (pair, pair, pair, pair))
        write(self.deb_modes + "/rus-bel.mode",
              "lt-proc -w '%s/bel-rus.automorf.bin' | lsx-proc '%s/rus-bel.autosep.bin' | "
              "/usr/bin/apertium-anaphora x | lt-proc-j '%s/bel-rus.autogen.bin'\n"
              % (pair, pair, pair))
        # Debian's rus-ukr, hidden by ours.
        write(self.deb_modes + "/rus-ukr.mode",
              "lt-proc -w '%s/apertium-rus-ukr/rus-ukr.automorf.bin'\n" % deb)
        write(self.own_modes + "/rus-ukr.mode", "lt-proc -w ../rus-eng/rus.automorf.bin\n")
        write(self.own_modes + "/rus-eng.mode",
              "lt-proc -w -W ../rus-eng/rus.automorf.bin | "
              "../../../libexec/tolmaro/tolmaro-best-readings -z -s | "
              "cg-proc -1 -n -w %s/apertium-rus-ukr/rus-ukr.rlx.bin | "
              "../../../libexec/tolmaro/tolmaro-transfer-ru-en -z ../rus-eng | lt-proc $1 "
              "./../rus-eng/lists.tsv\n" % deb)
        self.engine = t + "/engine"
        for exe in ("lt-proc", "cg-proc", "apertium-tagger", "espeak-ng"):
            write(self.engine + "/%s.exe" % exe)
        self.stages = t + "/stages"
        for exe in ("tolmaro-best-readings", "tolmaro-transfer-ru-en"):
            write(self.stages + "/%s.exe" % exe)
        self.out = t + "/zip"

    def pack(self, listing, extra=()):
        return windows_data.pack(listing, [self.own_modes, self.deb_modes],
                                 [self.engine, self.stages], self.out, extra)

    def mode(self, name):
        with open(self.out + "/data/modes/%s.mode" % name, encoding="utf-8") as f:
            return f.read()

    def files(self):
        found = []
        for folder, _, names in os.walk(self.out + "/data"):
            found += [os.path.relpath(os.path.join(folder, n), self.out + "/data") for n in names]
        return sorted(found)

    def test_ships_rewritten_modes_and_only_the_files_they_read(self):
        report = self.pack("be-ru bel-rus\nru-be rus-bel\nru-en rus-eng\nru-uk rus-ukr\n"
                           "be-en via ru (bel-rus rus-eng)\nen-be via ru (eng-rus rus-bel)\n",
                           extra=["bel-rus"])
        self.assertEqual(report, [
            "offline be-ru bel-rus",
            "left-out ru-be rus-bel: lsx-proc apertium-anaphora lt-proc-j",
            "offline ru-en rus-eng",
            "offline ru-uk rus-ukr",
            "offline be-en via ru (bel-rus rus-eng)",
            "left-out en-be via ru (eng-rus rus-bel): eng-rus rus-bel",
            "offline mode bel-rus",
        ])
        self.assertEqual(self.mode("bel-rus"),
                         "lt-proc -w ../apertium-bel-rus/bel-rus.automorf.bin | "
                         "apertium-tagger -g $2 ../apertium-bel-rus/bel-rus.prob | "
                         "lt-proc $1 '../apertium-bel-rus/my file.bin' | "
                         "lt-proc -p ../apertium-bel-rus/bel-rus.autogen.bin\n")
        self.assertEqual(self.mode("rus-eng"),
                         "lt-proc -w -W ../rus-eng/rus.automorf.bin | "
                         "tolmaro-best-readings -z -s | "
                         "cg-proc -1 -n -w ../apertium-rus-ukr/rus-ukr.rlx.bin | "
                         "tolmaro-transfer-ru-en -z ../rus-eng | lt-proc $1 ../rus-eng/lists.tsv\n")
        # The first folder's rus-ukr.mode, not Debian's.
        self.assertEqual(self.mode("rus-ukr"), "lt-proc -w ../rus-eng/rus.automorf.bin\n")
        self.assertEqual(self.files(), [
            "apertium-bel-rus/bel-rus.autogen.bin", "apertium-bel-rus/bel-rus.automorf.bin",
            "apertium-bel-rus/bel-rus.prob", "apertium-bel-rus/my file.bin",
            "apertium-rus-ukr/rus-ukr.rlx.bin",
            "modes/bel-rus.mode", "modes/rus-eng.mode", "modes/rus-ukr.mode",
            "rus-eng/lists.tsv", "rus-eng/rus.automorf.bin", "rus-eng/sub/core.tsv"])
        # What the service reads back: the same stages, the same switch slots.
        stages = windows_data.parse_mode(self.mode("bel-rus"))
        self.assertEqual(stages[1], [("apertium-tagger", False), ("-g", False), ("$2", False),
                                     ("../apertium-bel-rus/bel-rus.prob", False)])
        self.assertEqual(stages[2][2], ("../apertium-bel-rus/my file.bin", True))

    def test_faults_stop_the_packing_with_the_cause(self):
        # A link in a pair's folder that leads out of the data: neither a path through it nor
        # a copy of the folder holding it may take what it leads to.
        write(self.tmp + "/outside/secret.txt", "secret")
        os.symlink(self.tmp + "/outside", self.tmp + "/debian/apertium-rus-ukr/link")
        cases = [
            ("lt-proc '%s/debian/apertium-rus-ukr/link/secret.txt'\n" % self.tmp,
             "/outside/secret.txt lies under none of"),
            ("lt-proc '%s/debian/apertium-rus-ukr'\n" % self.tmp, "leads out of the data"),
            ("lt-proc ../../../../outside/secret.txt\n", "/outside/secret.txt lies under none of"),
            ("lt-proc '%s/debian/apertium-bel-rus/gone.bin'\n" % self.tmp, "gone.bin, which is missing"),
            ("lt-proc /etc/passwd\n", "/etc/passwd lies under none of"),
            ("lt-proc ../modes/x.mode\n", "lies under none of"),
            ("lt-proc x.bin; rm -rf /\n", "a shell operator: ;"),
            ("lt-proc $HOME/x.bin\n", "a shell expansion: $HOME/x.bin"),
            ("lt-proc \"$1\"\n", "an expansion in double quotes"),
            ("lt-proc 'x.bin\n", "an unclosed quote"),
            ("lt-proc x.bin | | lt-proc y\n", "an empty stage"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                shutil.rmtree(self.out, ignore_errors=True)
                write(self.own_modes + "/eng-rus.mode", text)
                with self.assertRaises(windows_data.ModeError) as caught:
                    self.pack("en-ru eng-rus\n")
                self.assertIn(message, str(caught.exception))
                self.assertFalse(os.path.exists(self.out + "/data/apertium-rus-ukr/link/secret.txt"))
        with self.assertRaisesRegex(windows_data.ModeError, "no xx-yy.mode in"):
            self.pack("xx-yy xx-yy\n")
        with self.assertRaisesRegex(windows_data.ModeError, "not a line of --list"):
            self.pack("ru en rus-eng\n")

    def test_the_command_line_writes_the_report(self):
        write(self.tmp + "/list.txt", "be-ru bel-rus\nru-be rus-bel\n")
        code = windows_data.main(["--list", self.tmp + "/list.txt", "--modes", self.own_modes,
                                  "--modes", self.deb_modes, "--programs", self.engine,
                                  "--out", self.out, "--report", self.tmp + "/report.txt"])
        self.assertEqual(code, 0)
        with open(self.tmp + "/report.txt", encoding="utf-8") as f:
            self.assertEqual(f.read(), "offline be-ru bel-rus\n"
                             "left-out ru-be rus-bel: lsx-proc apertium-anaphora lt-proc-j\n")
        write(self.own_modes + "/rus-bel.mode", "lt-proc /nowhere/x.bin\n")
        self.assertEqual(windows_data.main(["--list", self.tmp + "/list.txt", "--modes",
                                            self.own_modes, "--modes", self.deb_modes,
                                            "--programs", self.engine, "--out", self.out]), 1)


class Readme(unittest.TestCase):
    TEMPLATE = ("v@VERSION@\n@@offline\nOffline:\n@OFFLINE_DIRECTIONS@\nBridged:\n@ROUTED_DIRECTIONS@\n"
                "Not:\n@LEFT_OUT_DIRECTIONS@\n@LEFT_OUT_ROUTES@\n@@end\n@@online-only\n"
                "No service@WHY@.\n@@end\nend\n")

    def test_the_offline_blocks_take_the_lists_of_the_report(self):
        report = ["offline ru-en rus-eng", "offline ru-uk rus-ukr", "offline be-ru bel-rus",
                  "left-out en-ca eng-cat: lsx-proc apertium-anaphora",
                  "offline uk-en via ru (ukr-rus rus-eng)", "offline be-en via ru (bel-rus rus-eng)",
                  "offline be-uk via ru (bel-rus rus-ukr)",
                  "left-out fr-ru via es en (fr-es spa-eng eng-rus): eng-rus",
                  "offline mode Cyrl-Latn"]
        self.assertEqual(windows_data.fill_readme(self.TEMPLATE, {"VERSION": "1.2"}, report),
                         "v1.2\nOffline:\n  ru > en, uk\n  be > ru\nBridged:\n  uk > ru > en\n"
                         "  be > ru > en, uk\nNot:\n  en > ca (lsx-proc, apertium-anaphora)\n"
                         "  fr > es > en > ru\nend\n")

    def test_without_a_report_the_online_only_blocks(self):
        self.assertEqual(windows_data.fill_readme(self.TEMPLATE, {"VERSION": "1", "WHY": " here"}),
                         "v1\nNo service here.\nend\n")
        with self.assertRaisesRegex(windows_data.ModeError, "README.txt keeps @WHY@"):
            windows_data.fill_readme(self.TEMPLATE, {"VERSION": "1"})

    def test_long_lists_wrap_under_their_first_target(self):
        targets = ["t%02d" % i for i in range(30)]
        lines = windows_data.fill_readme("@OFFLINE_DIRECTIONS@", {},
                                         ["offline ru-%s x" % t for t in targets]).splitlines()
        self.assertGreater(len(lines), 1)
        self.assertTrue(all(len(line) <= 84 for line in lines), lines)
        self.assertTrue(all(line.startswith("       t") for line in lines[1:]), lines)
        self.assertEqual(" ".join(lines).replace(",", " ").split()[2:], targets)


if __name__ == "__main__":
    unittest.main()
