#!/usr/bin/env python3
"""Copies a UTF-8 C++ source with its string and character literals in CP932.

clang has no CP932 execution character set, so the clang builds (the fuzz
targets) compile copies of the system's sources in which every non-ASCII
character inside a literal is written as the octal escapes of its CP932
bytes. Octal escapes, not the raw bytes: a CP932 trail byte can be a
backslash. Comments and everything else stay as they are.
    python3 tools/cp932_literals.py IN OUT
"""
import os
import sys


def escape(ch):
    return "".join("\\%03o" % b for b in ch.encode("cp932"))


def convert(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(text[i:end])
            i = end
        elif c in "\"'":
            if text[max(0, i - 1)] == "R" and c == '"':
                raise SystemExit("raw string literals are not handled")
            out.append(c)
            i += 1
            while i < n and text[i] != c:
                if text[i] == "\\":
                    out.append(text[i:i + 2])
                    i += 2
                    continue
                out.append(escape(text[i]) if ord(text[i]) > 127 else text[i])
                i += 1
            out.append(c)
            i += 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = convert(f.read())
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
