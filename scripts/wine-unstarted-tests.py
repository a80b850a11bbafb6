#!/usr/bin/env python3
"""Prints, one a line, the failed tests of a ctest run whose program printed nothing at all: under
Wine that is Wine failing to start the program (every test program prints the test framework's
banner first).

  wine-unstarted-tests.py Testing/Temporary/LastTest.log Testing/Temporary/LastTestsFailed.log
"""
import re
import sys


def main() -> int:
    log_path, failed_path = sys.argv[1], sys.argv[2]
    failed = []
    with open(failed_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line:
                failed.append(line.split(":", 1)[1] if ":" in line else line)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        log = f.read()
    # Each test's record: "N/M Test: NAME" ... "Output:\n----...\n<output><end of output>".
    outputs = {}
    for m in re.finditer(r"^\d+/\d+ Test: (.+?)\n.*?^Output:\n-+\n(.*?)<end of output>", log,
                         re.S | re.M):
        outputs[m.group(1)] = m.group(2)
    for name in failed:
        if name in outputs and outputs[name].strip() == "":
            print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
