#!/usr/bin/env python3
"""pack-assets.py - the page's copy of the assets folder, its JSON files
without the whitespace between tokens (the scene files are mostly
indentation, and the page's parser reads every byte at start-up).

    pack-assets.py SRC DST     (DST is made anew; DST.packed marks it done)

Only whitespace outside strings goes: every token stays byte for byte, so
the game reads the same numbers and names. Each file is checked to parse to
the same value as its source.
"""
import json
import os
import shutil
import sys


def minify(text):
    out = []
    in_string = escaped = False
    for c in text:
        if in_string:
            out.append(c)
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == '"':
                in_string = False
        elif c not in ' \t\n\r':
            out.append(c)
            in_string = c == '"'
    return ''.join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: pack-assets.py SRC DST')
    src, dst = sys.argv[1], sys.argv[2]
    shutil.rmtree(dst, ignore_errors=True)
    for folder, _, files in os.walk(src):
        to = os.path.join(dst, os.path.relpath(folder, src))
        os.makedirs(to, exist_ok=True)
        for name in files:
            path = os.path.join(folder, name)
            if not name.endswith('.json'):
                shutil.copyfile(path, os.path.join(to, name))
                continue
            with open(path, encoding='utf-8') as f:
                text = f.read()
            small = minify(text)
            try:
                same = json.loads(small) == json.loads(text)
            except ValueError as e:
                sys.exit(f'pack-assets: {path}: {e}')
            if not same:
                sys.exit(f'pack-assets: {path}: the packed copy reads differently')
            with open(os.path.join(to, name), 'w', encoding='utf-8') as f:
                f.write(small)
    open(dst.rstrip('/') + '.packed', 'w').close()


if __name__ == '__main__':
    main()
