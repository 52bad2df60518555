#!/usr/bin/env python3
"""Checks the edges between the project's targets against the allowed table.

    check_library_edges.py <build-dir>/library-edges.txt [cmake/library-edges.txt] [source-root]

The first file is written by CMake (cmake/WiraxTargets.cmake): one line per target,
"target|kind|folder|owned prefixes|linked targets". The second is the table of allowed
edges, "target: targets it may use directly". The check fails (exit 1, one line per
finding) when
  - a target is missing from the table, or the table names a target it does not define;
  - the table has a cycle;
  - a target links another that the table does not allow it to reach;
  - a source or header includes a header of another target that the including target
    neither may reach by the table nor links (directly or through what it links).
A file belongs to the target whose folder and owned prefix match the longest start of its
path; includes are spelled from the project root, so the path names the owner.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inl')


class Target:
    def __init__(self, name, kind, folder, owns, links):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.owns = owns
        self.links = links


def read_manifest(path):
    targets = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, kind, folder, owns, links = line.split('|')
            targets[name] = Target(name, kind, folder, [p for p in owns.split(',') if p],
                                   [l for l in links.split(',') if l])
    return targets


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                raise ValueError('%s:%d: expected "target: targets..."' % (path, number))
            name, uses = line.split(':', 1)
            table[name.strip()] = uses.split()
    return table


def closure(graph, start):
    seen = set()
    stack = list(graph.get(start, []))
    while stack:
        node = stack.pop()
        if node not in seen:
            seen.add(node)
            stack.extend(graph.get(node, []))
    return seen


def find_cycle(graph):
    state = {}

    def visit(node, path):
        state[node] = 'open'
        for nxt in graph.get(node, []):
            if state.get(nxt) == 'open':
                return path + [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [node])
                if found:
                    return found
        state[node] = 'done'
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def owner_of(path, targets):
    """The target owning a project-relative path, or None."""
    best, best_len = None, -1
    for t in targets.values():
        base = t.folder + '/'
        if not path.startswith(base):
            continue
        rest = path[len(base):]
        if t.owns:
            lengths = [len(p) for p in t.owns if rest.startswith(p)]
            if not lengths:
                continue
            length = len(base) + max(lengths)
        else:
            # The rest of a folder never takes its tests: those belong to the tests target.
            if rest.startswith('tests/') or '/tests/' in rest:
                continue
            length = len(base)
        if length > best_len:
            best, best_len = t, length
    return best


def check(manifest_path, table_path, root):
    targets = read_manifest(manifest_path)
    table = read_table(table_path)
    problems = []

    for name in sorted(targets):
        if name not in table:
            problems.append('target %s is not in %s' % (name, table_path))
    for name, uses in sorted(table.items()):
        for use in uses:
            if use not in table:
                problems.append('%s: %s names %s, which the table does not list' % (table_path, name, use))
    cycle = find_cycle(table)
    if cycle:
        problems.append('the allowed edges form a cycle: %s' % ' -> '.join(cycle))

    allowed = {name: closure(table, name) for name in table}
    links = {name: [l for l in t.links if l in targets and l != name] for name, t in targets.items()}
    reached = {name: closure(links, name) for name in targets}

    for name in sorted(targets):
        for dep in links[name]:
            if dep not in allowed.get(name, set()):
                problems.append('forbidden link: %s -> %s' % (name, dep))

    folders = sorted({t.folder for t in targets.values()})
    for folder in folders:
        for directory, subdirs, files in os.walk(os.path.join(root, folder)):
            subdirs.sort()
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(directory, file_name)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                source_owner = owner_of(rel, targets)
                if source_owner is None:
                    continue
                with open(full, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    included = match.group(1)
                    header_owner = owner_of(included, targets)
                    if header_owner is None or header_owner is source_owner:
                        continue
                    line = text.count('\n', 0, match.start()) + 1
                    where = '#include "%s" in %s:%d' % (included, rel, line)
                    if header_owner.name not in allowed.get(source_owner.name, set()):
                        problems.append('forbidden edge: %s -> %s (%s)' % (source_owner.name, header_owner.name, where))
                    elif header_owner.name not in reached[source_owner.name]:
                        problems.append('%s uses %s without linking it (%s)' % (source_owner.name, header_owner.name,
                                                                                where))
    return problems


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[3] if len(argv) > 3 else os.path.dirname(here)
    table = argv[2] if len(argv) > 2 else os.path.join(root, 'cmake', 'library-edges.txt')
    problems = check(argv[1], table, root)
    for problem in problems:
        print(problem)
    if problems:
        print('library edge check: %d problem(s); the allowed edges are in %s' % (len(problems), table))
        return 1
    print('library edge check: every link and include follows %s' % table)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
