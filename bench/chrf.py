"""chrF: character n-gram F-score, corpus level, as sacreBLEU computes it by default.

Character n-grams of orders 1..6 taken from each sentence with its whitespace removed; for
every order the matches (clipped counts), the hypothesis n-grams and the reference n-grams are
summed over the corpus. Precision and recall are averaged over the orders that have n-grams on
both sides, and combined into an F-score with beta = 2 (recall weighs four times precision).
One reference per sentence; case counts.
"""

from collections import Counter

CHAR_ORDER = 6
BETA = 2.0


def _ngrams(text, n):
    s = "".join(text.split())
    return Counter(s[i:i + n] for i in range(len(s) - n + 1))


def sentence_statistics(hypothesis, reference, order=CHAR_ORDER):
    """[hyp n-grams, ref n-grams, matches] for n = 1..order, flattened."""
    stats = []
    for n in range(1, order + 1):
        hyp = _ngrams(hypothesis, n)
        ref = _ngrams(reference, n)
        matches = sum(min(count, ref[g]) for g, count in hyp.items())
        stats += [sum(hyp.values()), sum(ref.values()), matches]
    return stats


def score_from_statistics(stats, order=CHAR_ORDER, beta=BETA):
    factor = beta ** 2
    avg_prec = avg_rec = 0.0
    effective = 0
    for i in range(order):
        n_hyp, n_ref, n_match = stats[3 * i:3 * i + 3]
        if n_hyp > 0 and n_ref > 0:
            avg_prec += n_match / n_hyp
            avg_rec += n_match / n_ref
            effective += 1
    if effective == 0:
        return 0.0
    avg_prec /= effective
    avg_rec /= effective
    if avg_prec + avg_rec == 0:
        return 0.0
    return 100.0 * (1 + factor) * avg_prec * avg_rec / (factor * avg_prec + avg_rec)


def corpus_chrf(hypotheses, references, order=CHAR_ORDER, beta=BETA):
    if len(hypotheses) != len(references):
        raise ValueError("hypotheses and references differ in number")
    total = [0] * (3 * order)
    for hyp, ref in zip(hypotheses, references):
        for i, value in enumerate(sentence_statistics(hyp, ref, order)):
            total[i] += value
    return score_from_statistics(total, order, beta)
