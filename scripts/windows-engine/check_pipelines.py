#!/usr/bin/env python3
"""Runs translation pipelines stage by stage with the Linux engine and the Windows one.

  check_pipelines.py --engine DIR --modes DIR --wine-run SCRIPT

For each direction the mode file is read as the local service reads it ($1 is "-n", $2 is left
out, words starting with ./ or ../ are relative to the mode file's folder, "-z" follows the
name of each engine program), and a table of sentences goes through it in null-flush mode
(each sentence escaped as the service escapes it, then a NUL: one request after the other, as
a warm pipeline of the service gets them). Each stage runs once on Linux;
an engine stage also runs as DIR/bin/PROGRAM.exe under Wine on the same input, and the two
outputs must be the same bytes. Stages of tolmaro's own (tolmaro-best-readings, the transfer
programs) run on Linux only: they are not part of the engine. With --espeak-native, espeak-ng.exe
speaks a sentence per voice and its WAV must equal a native build's of the same source. Prints a
line per direction and exits with 1 if any output differs or a stage fails.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ENGINE_PREFIXES = ("lt-", "apertium-", "cg-proc", "lrx-proc", "hfst-proc", "lsx-proc", "rtx-proc")

SENTENCES = {
    "rus-eng": [
        "Мы живём в большом городе.",
        "Я читаю книгу, а он пишет письмо.",
        "Вчера мы ходили в кино с друзьями.",
        "Где находится ближайшая станция метро?",
        "Москва — столица России, в ней 12 миллионов жителей.",
        "Это [очень] важный вопрос: 5 > 3 и 2 < 4.",
        "Кошка спала на диване весь день.",
    ],
    "eng-rus": [
        "We live in a big city.",
        "I am reading a book and he is writing a letter.",
        "Where is the nearest station?",
        "The old man gave the children three apples.",
        "This is a very important question: 5 > 3.",
        "She doesn't know what to do with {braces} and ~tildes.",
    ],
    "rus-ukr": [
        "Мы живём в большом городе.",
        "Я читаю интересную книгу.",
        "Сегодня хорошая погода, и мы пойдём гулять.",
        "Где находится ближайшая аптека?",
        "Это мой друг Иван, он работает врачом.",
        "Дети играют во дворе после школы.",
    ],
    "bel-rus": [
        "Мы жывём у вялікім горадзе.",
        "Я чытаю цікавую кнігу.",
        "Сёння добрае надвор'е.",
        "Дзе знаходзіцца бліжэйшая аптэка?",
        "Беларусь — краіна азёр і лясоў.",
        "Дзеці гуляюць на двары пасля школы.",
    ],
}


def parse_mode(text, mode_dir):
    """The stages of a mode file, as the local service reads them (no shell involved)."""
    stages = [[]]
    word, in_word, quoted = "", False, False

    def end_word():
        nonlocal word, in_word, quoted
        if in_word:
            if not quoted and word == "$1":
                stages[-1].append("-n")
            elif not quoted and word == "$2":
                pass
            else:
                if not quoted and "$" in word:
                    raise ValueError("unsupported word in mode file: " + word)
                stages[-1].append(word)
        word, in_word, quoted = "", False, False

    i = 0
    while i < len(text):
        c = text[i]
        if c in " \t\r\n":
            end_word()
        elif c == "|":
            end_word()
            stages.append([])
        elif c in "'\"":
            close = text.index(c, i + 1)
            word += text[i + 1:close]
            in_word = quoted = True
            i = close
        elif c == "\\":
            i += 1
            word += text[i]
            in_word = quoted = True
        else:
            word += c
            in_word = True
        i += 1
    end_word()
    for stage in stages:
        for n, w in enumerate(stage):
            if w.startswith("./") or w.startswith("../"):
                stage[n] = os.path.normpath(os.path.join(mode_dir, w))
        if is_engine(stage[0]):
            stage.insert(1, "-z")
    return stages


def is_engine(program):
    return "/" not in program and program.startswith(ENGINE_PREFIXES)


def engine_stream(sentence):
    """A sentence in the engine's stream format, as the local service sends it."""
    out = []
    for c in sentence:
        if c == "\0":
            out.append(" ")
        elif c in "\\^$/@<>[]{}":
            out.append("\\" + c)
        elif c == "~" or (ord(c) < 0x20 and c != "\t"):
            out.append("[" + c + "]")
        else:
            out.append(c)
    return "".join(out).encode("utf-8") + b"\0"


def windows_path(path):
    return "Z:" + path.replace("/", "\\") if path.startswith("/") else path


def run(cmd, data, env):
    """(exit code, stdout, stderr, seconds); exit code None when the stage hung."""
    start = time.monotonic()
    try:
        p = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, timeout=120, check=False)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", e.stderr or b"", time.monotonic() - start
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def first_difference(a, b):
    for n, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return n
    return min(len(a), len(b))


def check_direction(name, mode_file, args, linux_env, wine_env):
    mode_file = os.path.abspath(mode_file)
    stages = parse_mode(open(mode_file, encoding="utf-8").read(), os.path.dirname(mode_file))
    sentences = SENTENCES[name]
    data = b"".join(engine_stream(s) for s in sentences)
    windows_stages = 0
    for n, stage in enumerate(stages, 1):
        label = "stage %d (%s)" % (n, os.path.basename(stage[0]))
        code, linux_out, err, _ = run(stage, data, linux_env)
        if code != 0:
            return False, "%s failed on Linux (exit %s): %s" % (label, code, err[-300:])
        if not linux_out.strip(b"\0 \n"):
            return False, "%s gave no output on Linux" % label
        if is_engine(stage[0]):
            windows_stages += 1
            exe = os.path.join(os.path.abspath(args.engine), "bin", stage[0] + ".exe")
            cmd = ["bash", args.wine_run, exe] + [windows_path(w) for w in stage[1:]]
            code, win_out, err, _ = run(cmd, data, wine_env)
            if code != 0:
                return False, "%s failed under Wine (exit %s): %s" % (label, code, err[-300:])
            if win_out != linux_out:
                at = first_difference(win_out, linux_out)
                return False, "%s differs at byte %d of %d: Linux %r, Windows %r" % (
                    label, at, len(linux_out), linux_out[max(0, at - 30):at + 30],
                    win_out[max(0, at - 30):at + 30])
        data = linux_out
    if args.show:
        for answer in data.split(b"\0"):
            if answer.strip():
                print("    " + answer.decode("utf-8").strip())
    return True, "%d sentences, %d stages (%d on Windows) byte-identical" % (
        len(sentences), len(stages), windows_stages)


SPEECH = {
    "ru": "Мы живём в большом городе.",
    "en": "We live in a big city.",
    "uk": "Ми живемо у великому місті.",
    "be": "Мы жывём у вялікім горадзе.",
}


def check_speech(args, linux_env, wine_env):
    """espeak-ng.exe against a native build of the same source: the same WAV bytes."""
    native = os.path.abspath(args.espeak_native)
    engine = os.path.abspath(args.engine)
    tmp = tempfile.mkdtemp(prefix="tolmaro-speech-")
    try:
        for voice, text in SPEECH.items():
            txt = os.path.join(tmp, voice + ".txt")
            with open(txt, "w", encoding="utf-8") as f:
                f.write(text)
            linux_wav, win_wav = os.path.join(tmp, "linux.wav"), os.path.join(tmp, "win.wav")
            env = dict(linux_env, ESPEAK_DATA_PATH=native)
            code, _, err, _ = run([os.path.join(native, "src", "espeak-ng"), "-v", voice, "-f",
                                   txt, "-w", linux_wav], b"", env)
            if code != 0:
                return False, "%s: the native espeak-ng failed: %s" % (voice, err[-300:])
            code, _, err, _ = run(["bash", args.wine_run, os.path.join(engine, "bin", "espeak-ng.exe"),
                                   "--path=" + windows_path(engine), "-v", voice, "-f",
                                   windows_path(txt), "-w", windows_path(win_wav)], b"", wine_env)
            if code != 0:
                return False, "%s: espeak-ng.exe failed (exit %s): %s" % (voice, code, err[-300:])
            a, b = open(linux_wav, "rb").read(), open(win_wav, "rb").read()
            if len(a) < 1000 or a != b:
                return False, "%s: WAV of %d bytes on Linux, %d under Wine, %s" % (
                    voice, len(a), len(b), "same" if a == b else "different")
    finally:
        shutil.rmtree(tmp)
    return True, "voices %s: WAV byte-identical to the native build" % " ".join(SPEECH)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True, help="the Windows engine's folder (bin/, icu/)")
    parser.add_argument("--modes", required=True, help="the Linux build's share/tolmaro/modes")
    parser.add_argument("--debian-modes", default="/usr/share/apertium/modes")
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--show", action="store_true", help="print the translations")
    parser.add_argument("--espeak-native", help="a native build folder of the same espeak-ng")
    args = parser.parse_args()

    modes = {
        "rus-eng": os.path.join(args.modes, "rus-eng.mode"),
        "eng-rus": os.path.join(args.modes, "eng-rus.mode"),
        "rus-ukr": os.path.join(args.modes, "rus-ukr.mode"),
        "bel-rus": os.path.join(args.debian_modes, "bel-rus.mode"),
    }
    linux_env = dict(os.environ, LC_ALL="C.UTF-8")
    wine_env = dict(os.environ)
    icu = [f for f in os.listdir(os.path.join(args.engine, "icu")) if f.endswith(".dat")]
    if not icu:
        sys.exit("no ICU data in %s/icu" % args.engine)
    wine_env["ICU_DATA"] = windows_path(os.path.abspath(os.path.join(args.engine, "icu")))

    failed = False
    for name, mode_file in modes.items():
        if not os.path.isfile(mode_file):
            print("%s: FAIL: no mode file %s" % (name, mode_file))
            failed = True
            continue
        start = time.monotonic()
        ok, what = check_direction(name, mode_file, args, linux_env, wine_env)
        print("%s: %s: %s (%.1f s)" % (name, "ok" if ok else "FAIL", what,
                                       time.monotonic() - start), flush=True)
        failed |= not ok
    if args.espeak_native:
        ok, what = check_speech(args, linux_env, wine_env)
        print("speech: %s: %s" % ("ok" if ok else "FAIL", what), flush=True)
        failed |= not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
