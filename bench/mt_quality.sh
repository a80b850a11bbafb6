#!/usr/bin/env bash
# chrF of the local service's Russian<->English translation on the development set
# (bench/mt-dev/ru-en.tsv), both directions, next to the source left unchanged, and the share
# of answers with an untranslated word; the text is posted as the program posts it (--raw: as
# written):
#   bash bench/mt_quality.sh BUILD [--data TSV] [--raw] [--out DIR] [--show N] [-- SERVICE_ARGS...]
# BUILD is a build folder with tools/local-service/tolmaro-local-service built in it.
set -euo pipefail
exec python3 "$(dirname "$0")/mt_quality.py" "$@"
