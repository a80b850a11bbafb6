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
programs) are not part of the engine: with --stages FOLDER they run as FOLDER/PROGRAM.exe (the
Windows build's) under Wine too, and then also (1) request by request through pipes, each
answer read before the next request is written (the null-flush mode as the service uses it),
and (2) for the transfers, with the pair's data folder named in other Windows ways (a trailing
'\\', '/' separators, relative to the working folder, a copy in a folder whose name holds
characters outside the ANSI code page). Every table holds a sentence with CR LF and a 0x1A
byte in it (text-mode standard streams would change the one and end the input at the other).
With --espeak-native, espeak-ng.exe speaks a sentence per voice and its WAV must equal a
native build's of the same source. Prints a line per direction and exits with 1 if any output
differs or a stage fails.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import windows_data  # noqa: E402  (scripts/windows_data.py: the one mode-file reader)

OWN_STAGES = ("tolmaro-best-readings", "tolmaro-transfer-ru-en", "tolmaro-transfer-en-ru")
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
        "Первая строка.\r\nВторая строка\x1aи конец.",
    ],
    "eng-rus": [
        "We live in a big city.",
        "I am reading a book and he is writing a letter.",
        "Where is the nearest station?",
        "The old man gave the children three apples.",
        "This is a very important question: 5 > 3.",
        "She doesn't know what to do with {braces} and ~tildes.",
        "The first line.\r\nThe second line\x1aand the end.",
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
    """The stages of a mode file, as the local service reads them (no shell involved): the
    words as windows_data.py reads them, $1 as -n, $2 dropped."""
    stages = []
    for words in windows_data.parse_mode(text):
        stage = []
        for word, quoted in words:
            if not quoted and word == "$1":
                stage.append("-n")
            elif quoted or word != "$2":
                stage.append(word)
        stages.append(stage)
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


def run(cmd, data, env, cwd=None):
    """(exit code, stdout, stderr, seconds); exit code None when the stage hung."""
    start = time.monotonic()
    try:
        p = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, cwd=cwd, timeout=120, check=False)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", e.stderr or b"", time.monotonic() - start
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def run_request_by_request(cmd, data, env, timeout=60):
    """Runs a stage in null-flush mode through pipes as the service does: each NUL-ended request
    of `data` is written alone, and its answer is read up to its NUL before the next one goes.
    Gives (output, None), or (None, what went wrong)."""
    requests = [r + b"\0" for r in data.split(b"\0")[:-1]]
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                             env=env)
        out = b""
        try:
            for n, request in enumerate(requests, 1):
                p.stdin.write(request)
                p.stdin.flush()
                answer = b""
                deadline = time.monotonic() + timeout
                while not answer.endswith(b"\0"):
                    left = deadline - time.monotonic()
                    if left <= 0:
                        return None, "no answer to request %d within %d s" % (n, timeout)
                    if select.select([p.stdout], [], [], left)[0]:
                        chunk = os.read(p.stdout.fileno(), 65536)
                        if not chunk:
                            err.seek(0)
                            return None, "output ended at request %d: %r" % (n, err.read()[-300:])
                        answer += chunk
                out += answer
            p.stdin.close()
            rest = p.stdout.read()
            code = p.wait(timeout)
            if rest or code != 0:
                return None, "after the last request: exit %s, %d more bytes" % (code, len(rest))
            return out, None
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()


def first_difference(a, b):
    for n, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return n
    return min(len(a), len(b))


def difference(label, linux_out, win_out):
    at = first_difference(win_out, linux_out)
    return "%s differs at byte %d of %d: Linux %r, Windows %r" % (
        label, at, len(linux_out), linux_out[max(0, at - 30):at + 30],
        win_out[max(0, at - 30):at + 30])


def is_own(program):
    return os.path.basename(program).startswith("tolmaro-")


def windows_program(args, stage):
    """The Windows program that stands for a stage, or None when the stage runs on Linux only."""
    name = os.path.basename(stage[0])
    if is_engine(stage[0]):
        return os.path.join(os.path.abspath(args.engine), "bin", name + ".exe")
    if args.stages and is_own(stage[0]):
        return os.path.join(os.path.abspath(args.stages), name + ".exe")
    return None


def data_folder_variants(folder, mode_dir, scratch):
    """The pair's data folder named in other Windows ways: (what, path, working folder)."""
    win = windows_path(folder)
    odd = os.path.join(scratch, "данные ü", os.path.basename(folder))
    if not os.path.isdir(odd):
        shutil.copytree(folder, odd)
    return [
        ("a trailing '\\'", win + "\\", None),
        ("'/' separators", win.replace("\\", "/"), None),
        ("relative to the working folder", os.path.relpath(folder, mode_dir).replace("/", "\\"),
         mode_dir),
        ("a folder named outside the ANSI code page", windows_path(odd), None),
    ]


def check_own_stage(label, stage, exe, data, linux_out, args, wine_env, mode_dir):
    """The checks of one of our own stages beyond the whole-input run: request by request
    through pipes, and the transfers with their data folder named in other ways."""
    cmd = ["bash", args.wine_run, exe] + [windows_path(w) for w in stage[1:]]
    out, problem = run_request_by_request(cmd, data, wine_env)
    if problem:
        return "%s request by request under Wine: %s" % (label, problem)
    if out != linux_out:
        return difference(label + " request by request", linux_out, out)
    folders = [n for n, w in enumerate(stage) if n > 0 and os.path.isdir(w)]
    if not folders:
        return None
    at = folders[0]
    for what, path, cwd in data_folder_variants(stage[at], mode_dir, args.scratch):
        cmd = (["bash", args.wine_run, exe] + [windows_path(w) for w in stage[1:at]] + [path] +
               [windows_path(w) for w in stage[at + 1:]])
        code, win_out, err, _ = run(cmd, data, wine_env, cwd=cwd)
        if code != 0:
            return "%s with %s (%s) failed (exit %s): %s" % (label, what, path, code, err[-300:])
        if win_out != linux_out:
            return difference("%s with %s" % (label, what), linux_out, win_out)
    return None


def check_direction(name, mode_file, args, linux_env, wine_env):
    mode_file = os.path.abspath(mode_file)
    mode_dir = os.path.dirname(mode_file)
    stages = parse_mode(open(mode_file, encoding="utf-8").read(), mode_dir)
    sentences = SENTENCES[name]
    data = b"".join(engine_stream(s) for s in sentences)
    windows_stages = own_stages = 0
    for n, stage in enumerate(stages, 1):
        label = "stage %d (%s)" % (n, os.path.basename(stage[0]))
        code, linux_out, err, _ = run(stage, data, linux_env)
        if code != 0:
            return False, "%s failed on Linux (exit %s): %s" % (label, code, err[-300:])
        if not linux_out.strip(b"\0 \n"):
            return False, "%s gave no output on Linux" % label
        exe = windows_program(args, stage)
        if exe:
            windows_stages += 1
            cmd = ["bash", args.wine_run, exe] + [windows_path(w) for w in stage[1:]]
            code, win_out, err, _ = run(cmd, data, wine_env)
            if code != 0:
                return False, "%s failed under Wine (exit %s): %s" % (label, code, err[-300:])
            if win_out != linux_out:
                return False, difference(label, linux_out, win_out)
            if is_own(stage[0]):
                own_stages += 1
                problem = check_own_stage(label, stage, exe, data, linux_out, args, wine_env,
                                          mode_dir)
                if problem:
                    return False, problem
        data = linux_out
    if args.show:
        for answer in data.split(b"\0"):
            if answer.strip():
                print("    " + answer.decode("utf-8").strip())
    return True, "%d sentences, %d stages (%d on Windows, %d of them ours) byte-identical" % (
        len(sentences), len(stages), windows_stages, own_stages)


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
    parser.add_argument("--stages", help="the Windows build's folder of our own stages "
                        "(tolmaro-best-readings.exe, tolmaro-transfer-*.exe)")
    args = parser.parse_args()
    args.wine_run = os.path.abspath(args.wine_run)  # some stages run in another folder
    if args.stages:
        for name in OWN_STAGES:
            if not os.path.isfile(os.path.join(args.stages, name + ".exe")):
                sys.exit("no %s.exe in %s" % (name, args.stages))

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
    args.scratch = tempfile.mkdtemp(prefix="tolmaro-check-")
    try:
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
    finally:
        shutil.rmtree(args.scratch)
    if args.espeak_native:
        ok, what = check_speech(args, linux_env, wine_env)
        print("speech: %s: %s" % ("ok" if ok else "FAIL", what), flush=True)
        failed |= not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
