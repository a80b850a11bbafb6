#!/usr/bin/env python3
"""make_bidix.py on a small Mueller fixture, with Debian's real analysers and generators.

usage: test_make_bidix.py BUILDER FIXTURE_DIR APERTIUM_DATA WORK_DIR
"""
import os
import re
import subprocess
import sys
import unittest

BUILDER, FIXTURE, DATA, WORK = sys.argv[1:5]


def build():
    out = os.path.join(WORK, "fixture.dix")
    subprocess.run([sys.executable, BUILDER,
                    "--mueller", os.path.join(FIXTURE, "mueller.txt"),
                    "--core", os.path.join(FIXTURE, "core.tsv"),
                    "--russian-generator", DATA + "/apertium-rus-ukr/ukr-rus.autogen.bin",
                    "--russian-analyser", DATA + "/apertium-rus-ukr/rus-ukr.automorf.bin",
                    "--english-analyser", DATA + "/apertium-eng-cat/eng-cat.automorf.bin",
                    "--work", os.path.join(WORK, "work"), "--output", out,
                    "--aspect-exceptions", os.path.join(FIXTURE, "aspect_exceptions.tsv"),
                    "--aspect-output", os.path.join(WORK, "aspect.tsv"),
                    "--unknown-output", os.path.join(WORK, "en_ru_unknown.tsv")],
                   check=True, capture_output=True)
    entries = {}
    with open(out, encoding="utf-8") as f:
        for m in re.finditer(r'<e(?: r="(LR|RL)")?><p><l>(.*?)</l><r>(.*?)</r></p></e>', f.read()):
            side = lambda s: re.sub(r'<s n="([^"]*)"/>', r"<\1>", s)
            entries[(side(m.group(2)), side(m.group(3)))] = m.group(1) or "both"
    return entries


class MakeBidix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.e = build()

    def translations_of(self, russian, direction="LR"):
        return sorted(en for (ru, en), d in self.e.items()
                      if ru == russian and d in (direction, "both"))

    def russian_of(self, english):
        return sorted(ru for (ru, en), d in self.e.items() if en == english and d in ("RL", "both"))

    def test_tags_are_the_generators_lemma_level_tags(self):
        self.assertEqual(self.translations_of("читать<vblex><impf>"), ["read<vblex>"])
        self.assertEqual(self.translations_of("книга<n><f><nn>"), ["book<n>"])
        self.assertIn(("большой<adj><sint>", "big<adj><sint>"), self.e)

    def test_one_ranked_translation_each_way(self):
        # семья is the first sense of family and the second of house.
        self.assertEqual(self.translations_of("семья<n><f><nn>"), ["family<n>"])
        self.assertEqual(self.russian_of("house<n>"), ["дом<n><m><nn>"])
        # A sense under a specialist label ranks below one without.
        self.assertEqual(self.translations_of("жилище<n><nt><nn>"), ["dwelling<n>"])
        # The noun of "adjective noun" counts, below a single word.
        self.assertEqual(self.translations_of("чайник<n><m><nn>"), ["kettle<n>"])
        # Two English words for one Russian: the other keeps its entry towards Russian only.
        self.assertEqual(self.e.get(("большой<adj><sint>", "large<adj><sint>")), "RL")

    def test_an_entry_without_part_of_speech_markers(self):
        # "ship 1) корабль": the parts of speech both analysers agree on (a noun).
        self.assertEqual(self.translations_of("корабль<n><m><nn>"), ["ship<n>"])
        self.assertFalse([k for k in self.e if k[1].startswith("ship<vblex>")])
        # Below a marked entry: wedding _n. свадьба wins over marriage 1) брак; свадьба.
        self.assertEqual(self.translations_of("свадьба<n><f><nn>"), ["wedding<n>"])

    def test_examples_unknown_english_and_parts_of_speech_give_nothing(self):
        self.assertFalse([k for k in self.e if k[0].startswith("вести") or k[0].startswith("вслух")])
        self.assertFalse([k for k in self.e if k[1].startswith("qwzxv")])
        self.assertFalse([k for k in self.e if k[0].startswith("поселять<n>")])
        self.assertEqual(self.translations_of("поселять<vblex><impf>"), ["house<vblex>"])

    def test_english_the_analyser_does_not_know_goes_to_the_transfers_table(self):
        with open(os.path.join(WORK, "en_ru_unknown.tsv"), encoding="utf-8") as f:
            rows = {l.split("\t")[0]: l.rstrip("\n").split("\t")[1:] for l in f
                    if not l.startswith("#")}
        # a noun with its plural, in the generator's lemma; words the analyser knows are not there
        self.assertEqual(rows.get("qwzxv"), ["дом", "n"])
        self.assertEqual(rows.get("qwzxvs"), ["дом", "n"])
        self.assertNotIn("kettle", rows)
        self.assertNotIn("house", rows)

    def test_reflexive_verbs_and_the_core_lexicon(self):
        self.assertEqual(self.translations_of("мыться<vblex><impf>"), ["wash<vblex>"])
        self.assertEqual(self.russian_of("wash<vblex>"), ["мыть<vblex><impf>"])
        # The perfective partner (prefix по-, -ать -> -ить) takes its translation too.
        self.assertEqual(self.e.get(("прочитать<vblex><perf>", "read<vblex>")), "LR")
        self.assertEqual(self.e.get(("помыть<vblex><perf>", "wash<vblex>")), "LR")
        # The core takes дом -> home; Mueller's дом -> house stays towards Russian only.
        self.assertEqual(self.translations_of("дом<n><m><nn>"), ["home<n>"])
        self.assertEqual(self.e.get(("дом<n><m><nn>", "house<n>")), "RL")
        # A phrasal verb keeps its particle as the queue the analyser writes ("turn# off").
        self.assertEqual(self.e.get(("выключить<vblex><perf>", "turn<g><b/>off</g><vblex>")), "RL")

    def test_aspect_partners(self):
        with open(os.path.join(WORK, "aspect.tsv"), encoding="utf-8") as f:
            rows = dict(line.rstrip("\n").split("\t") for line in f if not line.startswith("#"))
        self.assertEqual(rows.get("брать"), "взять")          # the hand exception
        self.assertEqual(rows.get("показывать"), "показать")  # by the suffix
        self.assertEqual(rows.get("делать"), "сделать")       # a prefix Mueller confirms
        # A prefix the generator knows but Mueller does not give for the same English: none.
        self.assertNotIn("красть", rows)
        self.assertNotIn("читать", rows)
        # "VERB TAB -": no partner, though Mueller gives поработать the same English (work).
        self.assertNotIn("работать", rows)
        # A two-letter stem takes no suffix partner (спать: no спить).
        self.assertNotIn("спать", rows)

    def test_a_key_translated_twice_stops_the_build_at_its_line(self):
        core = os.path.join(WORK, "bad-core.tsv")
        with open(core, "w", encoding="utf-8") as f:
            f.write("# a comment\nдом<n><m><nn>\thome<n>\tLR\nдом<n><m><nn>\thouse<n>\n")
        r = subprocess.run([sys.executable, BUILDER,
                            "--mueller", os.path.join(FIXTURE, "mueller.txt"), "--core", core,
                            "--russian-generator", DATA + "/apertium-rus-ukr/ukr-rus.autogen.bin",
                            "--english-analyser", DATA + "/apertium-eng-cat/eng-cat.automorf.bin",
                            "--work", os.path.join(WORK, "bad"),
                            "--output", os.path.join(WORK, "bad.dix")],
                           capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(core + ":3: дом<n><m><nn> LR already at line 2", r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
