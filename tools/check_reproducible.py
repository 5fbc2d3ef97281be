#!/usr/bin/env python3
"""Runs the generator into a temporary folder and checks that it gives the
committed data files byte for byte, and that nothing under assets/ lacks a
source. The font is compared only when its Debian package is installed.

    python3 tools/check_reproducible.py --oggenc PATH
"""
import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_assets  # noqa: E402


def committed_files(repo):
    root = os.path.join(repo, "assets")
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), repo).replace(os.sep, "/"))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--oggenc", required=True)
    parser.add_argument("--repo", default=gen_assets.REPO)
    args = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        written = gen_assets.generate(tmp, args.oggenc)
        for rel in written:
            with open(os.path.join(tmp, rel), "rb") as f:
                fresh = f.read()
            path = os.path.join(args.repo, rel)
            if not os.path.exists(path):
                problems.append("%s is generated but not committed" % rel)
                continue
            with open(path, "rb") as f:
                if f.read() != fresh:
                    problems.append("%s differs from what the generator makes" % rel)
    expected = {w for w in written if w.startswith("assets/")} | set(gen_assets.FONT_FILES)
    for rel in sorted(committed_files(args.repo) - expected):
        problems.append("%s has no source in tools/" % rel)
    for p in problems:
        print("FAIL:", p)
    print("%d generated files checked, %s" % (len(written), "all reproduced" if not problems
                                               else "%d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
