#!/usr/bin/python3
"""The table of window_bench.sh: per clip and action, before and after, median of the rounds [worst]."""
import glob, json, os, statistics, sys

ACTIONS = ['open', 'drag', 'release', 'jump', 'presets', 'tabs', 'sliders', 'save', 'job', 'cancel', 'idle', 'quit']


def cell(values, worst=max, unit=''):
    values = [v for v in values if v is not None]
    if not values:
        return 'n/a'
    med = statistics.median(values)
    return '%s%s [%s]' % (fmt(med), unit, fmt(worst(values)))


def fmt(v):
    return '%.0f' % v if abs(v) >= 10 else '%.1f' % v


def main():
    folder = sys.argv[1]
    runs = {}
    for path in sorted(glob.glob(os.path.join(folder, '*.json'))):
        size, which, _ = os.path.basename(path)[:-5].split('-')
        with open(path) as f:
            r = json.load(f)
        if 'error' in r:
            print('%s: %s' % (os.path.basename(path), r['error']))
        runs.setdefault((size, which), []).append(r)
    for size in ('1920x1080', '3840x2160'):
        b, a = runs.get((size, 'before'), []), runs.get((size, 'after'), [])
        if not b and not a:
            continue
        print('\n%s, %d and %d rounds: longest stall per action, ms (goal <= 100)\n' % (size, len(b), len(a)))
        print('| action | before | after |')
        print('|---|---|---|')
        for act in ACTIONS:
            get = lambda rs: [r.get('stalls', {}).get(act, {}).get('longest_ms') for r in rs]
            print('| %s | %s | %s |' % (act, cell(get(b)), cell(get(a))))
        print('\n| measure | before | after |')
        print('|---|---|---|')
        rows = [
            ('distinct preview pictures/s while dragging', lambda r: r.get('drag', {}).get('pictures_per_s'), min),
            ('release: first new picture, ms', lambda r: r.get('release', {}).get('first_ms'), max),
            ('release: last change (settled), ms', lambda r: r.get('release', {}).get('settled_ms'), max),
            ('jump far: first new picture, ms', lambda r: r.get('jump', {}).get('first_ms'), max),
            ('jump far: last change (settled), ms', lambda r: r.get('jump', {}).get('settled_ms'), max),
            ('Return in the folder panel to the progress window, ms', lambda r: r.get('save_to_progress_ms'), max),
            ('Cancel twice to the window gone, ms', lambda r: r.get('cancel_ms'), max),
            ('Ctrl+Q during a job to the process gone, ms', lambda r: r.get('quit_ms'), max),
        ]
        for name, get, worst in rows:
            print('| %s | %s | %s |' % (name, cell([get(r) for r in b], worst), cell([get(r) for r in a], worst)))


if __name__ == '__main__':
    main()
