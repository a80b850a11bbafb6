"""Checks of bench/chrf.py on examples worked out by hand: python3 bench/chrf_test.py"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chrf  # noqa: E402


class ChrfTest(unittest.TestCase):
    def test_hand_computed_sentence(self):
        # "ab" against "abc": unigrams 2 of 2 match, 2 of 3 found (P 1, R 2/3); bigrams "ab"
        # 1 of 1, 1 of 2 ("ab", "bc") (P 1, R 1/2); trigrams only on the reference side, so
        # two orders count: P 1, R 7/12, F2 = 5 * 7/12 / (4 + 7/12) = 7/11.
        self.assertAlmostEqual(chrf.corpus_chrf(["ab"], ["abc"]), 100 * 7 / 11)

    def test_whitespace_is_ignored_and_case_counts(self):
        self.assertAlmostEqual(chrf.corpus_chrf(["a b c"], ["abc"]), 100.0)
        self.assertAlmostEqual(chrf.corpus_chrf(["ABC"], ["abc"]), 0.0)

    def test_repeated_ngrams_are_clipped(self):
        # "aaa" against "a": unigrams 1 of 3 match (P 1/3, R 1); no other order on both sides.
        # F2 = 5 * 1/3 / (4/3 + 1) = 5/7.
        self.assertAlmostEqual(chrf.corpus_chrf(["aaa"], ["a"]), 100 * 5 / 7)

    def test_corpus_sums_counts_before_scoring(self):
        # Summed: unigrams hyp 3 ("ab", "c"), ref 5 ("abc", "cx"), matches 3; bigrams hyp 1,
        # ref 3 ("ab", "bc", "cx"), matches 1. P 1, R (3/5 + 1/3) / 2 = 7/15,
        # F2 = 5 * 7/15 / (4 + 7/15) = 35/67. The mean of the sentence scores (7/11 and 5/9)
        # would be 0.596 instead.
        self.assertAlmostEqual(chrf.corpus_chrf(["ab", "c"], ["abc", "cx"]), 100 * 35 / 67)

    def test_empty_hypothesis_scores_zero(self):
        self.assertEqual(chrf.corpus_chrf([""], ["abc"]), 0.0)
        with self.assertRaises(ValueError):
            chrf.corpus_chrf(["a"], [])


if __name__ == "__main__":
    unittest.main()
