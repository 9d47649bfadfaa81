#!/usr/bin/python3
"""Checks that no source file includes a header of a layer above its own.

The layers are the folders of the layer table (scripts/layers.txt), lowest first; a file belongs to
the longest folder that holds it. Each violation is reported as "file:line: ..." and the exit status
is 1; a source file in a folder the table does not name is reported too.
Usage: check-layers.py [--root DIR] [--table FILE]
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')
CHECKED_TOPS = ('Core', 'Platform', 'Driver', 'Engine', 'Game')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    layers, allowed = [], set()
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if words[0] == 'allow':
                if len(words) != 3:
                    sys.exit(f'{path}:{number}: "allow" takes a file and a header')
                allowed.add((words[1], words[2]))
            elif len(words) == 1:
                layers.append(words[0].rstrip('/'))
            else:
                sys.exit(f'{path}:{number}: one folder a line')
    return layers, allowed


def layer_of(path, layers):
    best = None
    for rank, folder in enumerate(layers):
        if path.startswith(folder + '/') and (best is None or len(folder) > len(layers[best])):
            best = rank
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.dirname(here))
    parser.add_argument('--table', default=None)
    args = parser.parse_args()
    root = args.root
    layers, allowed = read_table(args.table or os.path.join(root, 'scripts', 'layers.txt'))

    problems = []
    checked = 0
    for top in CHECKED_TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
                own = layer_of(path, layers)
                if own is None:
                    problems.append(f'{path}:1: the folder is not in the layer table')
                    continue
                checked += 1
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(1)
                        target = layer_of(header, layers)
                        if target is None or target <= own or (path, header) in allowed:
                            continue
                        problems.append(f'{path}:{number}: includes "{header}" of layer {layers[target]}, '
                                        f'above its own layer {layers[own]}')
    for problem in problems:
        print(problem)
    print(f'layering: {checked} files checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
