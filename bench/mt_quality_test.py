"""Checks of bench/mt_quality.py's source normalisation and untranslated-word count:
python3 bench/mt_quality_test.py"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mt_quality  # noqa: E402


class NormaliseSourceTest(unittest.TestCase):
    def test_cases(self):
        # The program's rule: CR LF -> a blank, a run of n dots -> n mod 3 commas.
        cases = [
            ("", ""),
            ("Мы дома.", "Мы дома,"),
            ("a.b", "a,b"),
            ("a..b", "a,,b"),
            ("Ну... не знаю.", "Ну не знаю,"),
            ("a....b", "a,b"),
            ("a.....b", "a,,b"),
            ("a......b", "ab"),
            ("Hi. Bye.", "Hi, Bye,"),
            ("a\r\nb", "a b"),
            ("\r\n\r\n", "  "),
            ("a\rb", "a\rb"),            # a lone CR stays
            ("a\nb", "a\nb"),            # so does a lone LF
            ("a\r\r\nb", "a\r b"),
            (".\r\n.", ", ,"),
            ("Да…", "Да…"),             # the one-character ellipsis is no dot
            ("3.5, ещё", "3,5, ещё"),
        ]
        for source, posted in cases:
            with self.subTest(source=source):
                self.assertEqual(mt_quality.normalise_source(source), posted)


class UntranslatedTest(unittest.TestCase):
    def test_words(self):
        cases = [
            # answer, reference, target language, untranslated words
            ("I saw a cat", "I saw a cat", "en", []),
            ("I saw кошка", "I saw a cat", "en", ["кошка"]),
            ("Call Том and Мэри", "Call Tom and Mary", "en", ["Том", "Мэри"]),
            ("He has a дача", "He has a дача", "en", []),          # the reference keeps it
            ("Я купил phone", "Я купил телефон", "ru", ["phone"]),
            ("Я купил iPhone", "Я купил iPhone", "ru", []),
            ("Я купил IPHONE", "Я купил iPhone", "ru", []),       # case is not a fault
            ("Витамин C", "Витамин Ц", "ru", []),                 # one Latin letter
            ("в 10 am", "в 10 утра", "ru", ["am"]),
            ("Пароль от Wi-Fi", "Пароль от Wi-Fi", "ru", []),
            ("Пароль от Wi-Fi", "Пароль от вайфая", "ru", ["Wi", "Fi"]),
            ("", "Я дома", "ru", []),                              # a failed post
        ]
        for answer, reference, tl, words in cases:
            with self.subTest(answer=answer, tl=tl):
                self.assertEqual(mt_quality.untranslated_words(answer, reference, tl), words)

    def test_count_is_of_answers_not_words(self):
        answers = ["Том и Мэри", "Tom and Mary", "Tom and Мэри"]
        references = ["Tom and Mary"] * 3
        self.assertEqual(mt_quality.untranslated_count(answers, references, "en"), 2)
        # The other direction looks for Latin words, so the same answers count differently.
        self.assertEqual(mt_quality.untranslated_count(answers, ["Том и Мэри"] * 3, "ru"), 2)


if __name__ == "__main__":
    unittest.main()
