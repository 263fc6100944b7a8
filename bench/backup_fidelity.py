#!/usr/bin/python3
"""Counts the converted backups that other readers read otherwise than the stored text.

Every calendar of the corpus, and the calendars of each generated shape (real producers'
calendars, Google, Outlook, Apple and Thunderbird, with one odd feature each, and without
any), is backed up through Torvik::backupCalendarText by bench/backup_fidelity.cpp, built
against each tree given, one process per calendar (so that no zone of another calendar is
added). A backup is converted when the text was read whole; otherwise the backup job keeps
the stored text, which every reader reads as stored.

"Reads otherwise": a peer (libical 3.0 through python3-gi, Python's icalendar) reads other
components, properties or values from the converted backup than from the stored text, as
torvik_srv/tests/peer_reads.py compares them (its header says what counts as the same). A
calendar whose stored text a peer cannot read at all, or on which it crashes, is counted
apart for that peer.

Usage:
  bench/backup_fidelity.py [--corpus DIR] [--work DIR] [--show] NAME=SOURCE:BUILD [NAME=SOURCE:BUILD ...]
For example, the unchanged tree beside this one:
  bench/backup_fidelity.py before=/work/base:/work/base/build after=.:build
It prints, per set and tree, the calendars, the converted backups and the converted backups
that each peer reads otherwise; then, for the corpus, how many backup files (the converted
text, or the stored one) differ between the first tree and each later one, and whether each
peer reads every changed file as the stored text.
"""
import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the scripts it imports live in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'torvik_srv', 'tests'))
from calendar_shapes import write_shapes  # noqa: E402
from peer_reads import compare_in_child, peer_readers  # noqa: E402

# ---- running the trees -------------------------------------------------------------------


def build_tool(name, source, build, work):
    here = os.path.dirname(os.path.abspath(__file__))
    tool = os.path.join(work, 'backup_fidelity_' + name)
    subprocess.run(['g++', '-O1', '-std=c++17', '-I' + os.path.join(source, 'torvik_srv', 'src'),
                    '-I' + os.path.join(source, 'CICalendar', 'include'), os.path.join(here, 'backup_fidelity.cpp'),
                    os.path.join(build, 'torvik_srv', 'libtorvik_srv_core.a'),
                    os.path.join(build, 'CICalendar', 'libCICalendar.a'), '-o', tool], check=True)
    return tool


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--corpus', default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         '..', '..', 'shared', 'corpus'))
    parser.add_argument('--work', default='/tmp/backup_fidelity')
    parser.add_argument('--show', action='store_true', help='also list the backups that a peer reads otherwise')
    parser.add_argument('trees', nargs='+', help='NAME=SOURCE:BUILD')
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    trees = []
    for spec in args.trees:
        name, _, rest = spec.partition('=')
        source, _, build = rest.partition(':')
        trees.append((name, build_tool(name, os.path.abspath(source), os.path.abspath(build), args.work)))

    corpus = sorted(os.path.join(d, f) for d, _, fs in os.walk(args.corpus) for f in fs
                    if not f.endswith(('.md', '.tsv')))
    sets = {'corpus': corpus}
    sets.update(('shape ' + name, files) for name, files in write_shapes(args.work).items())
    readers = peer_readers()
    peers = [p for p, _ in readers]

    # outcome[tree][path] = (converted, backup file, {peer: reads same})
    outcome = {}
    for tree, tool in trees:
        outcome[tree] = {}
        for set_name, files in sets.items():
            folder = os.path.join(args.work, tree, set_name.replace(' ', '_'))
            os.makedirs(folder, exist_ok=True)
            for i, path in enumerate(files):
                out = os.path.join(folder, '%04d.ics' % i)
                rc = subprocess.run([tool, path, out]).returncode
                if rc not in (0, 2):
                    sys.exit('%s failed on %s' % (tool, path))
                same = compare_in_child(readers, path, out) if rc == 0 else {}
                outcome[tree][path] = (rc == 0, out, same)

    print('| set | calendars | tree | converted | ' + ' | '.join('%s reads otherwise' % p for p in peers) +
          ' | ' + ' | '.join('%s cannot read stored / crashed' % p for p in peers) + ' |')
    print('|---|---|---|---|' + '---|' * (2 * len(peers)))
    for set_name, files in sets.items():
        for tree, _ in trees:
            rows = [outcome[tree][f] for f in files]
            converted = [r for r in rows if r[0]]
            otherwise = [sum(1 for r in converted if r[2].get(p) is False) for p in peers]
            crashed = ['%d / %d' % (sum(1 for r in converted if r[2].get(p) == 'unread'),
                                    sum(1 for r in converted if r[2].get(p) is None)) for p in peers]
            print('| %s | %d | %s | %d | %s | %s |' % (set_name, len(files), tree, len(converted),
                                                       ' | '.join(map(str, otherwise)), ' | '.join(map(str, crashed))))

    if args.show:
        for tree, _ in trees:
            for set_name, files in sets.items():
                for f in files:
                    converted, out, same = outcome[tree][f]
                    for p in peers:
                        if converted and same.get(p) is False:
                            print('%s, %s: %s reads %s otherwise than %s' % (tree, set_name, p, out, f))

    first = trees[0][0]
    for tree, _ in trees[1:]:
        changed = []
        for path in corpus:
            def written(t):
                converted, out, _ = outcome[t][path]
                with open(out if converted else path, 'rb') as f:
                    return f.read()
            if written(first) != written(tree):
                changed.append(path)
        print('\ncorpus backup files that differ between %s and %s: %d' % (first, tree, len(changed)))
        for path in changed:
            converted, out, same = outcome[tree][path]
            if converted:
                verdict = ', '.join('%s %s' % (p, {True: 'reads it as stored', False: 'READS IT OTHERWISE',
                                                   'unread': 'cannot read the stored text',
                                                   None: 'crashed'}[same.get(p)]) for p in peers)
            else:
                verdict = 'now the stored text'
            print('  %s: %s' % (os.path.relpath(path, args.corpus), verdict))


if __name__ == '__main__':
    main()
