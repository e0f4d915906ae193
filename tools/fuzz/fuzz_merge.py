#!/usr/bin/env python3
"""Feeds damaged workbooks to quorvane-merge and reports every crash, sanitizer
report or hang. Build with -DQUORVANE_SANITIZE=ON first.

    python3 tools/fuzz/fuzz_merge.py --exe build-asan/bin/quorvane-merge \
        --seeds build/bin/Samples --count 2000 [--seed 1] [--csv]

xlsx mode rewrites one XML part of a seed workbook per case (flipped bytes,
cut or repeated runs, hostile attribute values and tokens); --csv makes
delimited text from separators, quotes, encodings and very long fields.
Failing inputs are kept in the work folder. Exit status 1 when any failed.
"""
import argparse
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import zipfile

TOKENS = [b'r="XFD1048576"', b'r="A0"', b'r="ZZZZ9"', b't="s"', b't="e"', b't="d"',
          b't="inlineStr"', b't="array"', b't="shared"', b'si="99999"',
          b'ref="A1:XFD1048576"', b'<v>4294967296</v>', b'<v>-1</v>', b'<v>1e308</v>',
          b'<v>nan</v>', b's="999999"', b'numFmtId="4000000000"', b'<f>SUM(</f>',
          b"<f>'a'!</f>", b'<f>A1:</f>', b'<f>R[-99999999]C</f>', b'theme="99"',
          b'indexed="255"', b'tint="-5"', b'rgb="ZZ"', b'<mergeCell ref="B2:A1"/>',
          b'<mergeCell ref="A1"/>', b'ht="-1"', b'width="1e300"', b'min="0" max="99999"',
          b'<c/>', b'<row/>', b'\xff\xfe', b'&#0;', b'&#xD800;']
VALUES = [b'', b'-1', b'99999999999', b'A1:B', b'1:1', b'$', b'0', b'1048577', b'16385', b'\xc3']
CSV_PIECES = [b'"', b',', b';', b'\t', b'\r', b'\n', b'\r\n', b'1', b'-2.5', b'1e309', b'=A1',
              b'abc', b'\xef\xbb\xbf', b'\xff\xfe', b'\x00', b'\xc3', b'\xe2\x82\xac', b'1,5',
              b' ', b'""', b'#N/A', b'TRUE']


def mutate_xml(data, rnd):
    data = bytearray(data)
    for _ in range(rnd.randint(1, 4)):
        if not data:
            break
        i = rnd.randrange(len(data))
        op = rnd.random()
        if op < 0.25:
            data[i] = rnd.randrange(256)
        elif op < 0.45:
            del data[i:min(len(data), i + rnd.randint(1, 200))]
        elif op < 0.6:
            data[i:i] = data[i:min(len(data), i + rnd.randint(1, 200))] * rnd.randint(1, 5)
        elif op < 0.85:
            data[i:i] = rnd.choice(TOKENS)
        else:
            found = list(re.finditer(rb'="[^"]*"', bytes(data)))
            if found:
                m = rnd.choice(found)
                data[m.start() + 2:m.end() - 1] = rnd.choice(VALUES)
    return bytes(data)


def damaged_workbook(seed, rnd):
    src = zipfile.ZipFile(seed)
    names = src.namelist()
    target = rnd.choice([n for n in names if n.endswith(('.xml', '.rels'))])
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for n in names:
            d = src.read(n)
            z.writestr(n, mutate_xml(d, rnd) if n == target else d)
    return out.getvalue()


def damaged_text(rnd):
    parts = [rnd.choice(CSV_PIECES) for _ in range(rnd.randint(0, 400))]
    if rnd.random() < 0.1:
        parts.append(b'x' * rnd.randint(30000, 70000))
    if rnd.random() < 0.05:
        parts.append(b',' * 20000)
    return b''.join(parts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--exe', required=True)
    ap.add_argument('--seeds', help='folder of seed .xlsx files (xlsx mode)')
    ap.add_argument('--count', type=int, default=1000)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--csv', action='store_true')
    ap.add_argument('--timeout', type=int, default=60)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    seeds = []
    if not a.csv:
        seeds = sorted(os.path.join(a.seeds, f) for f in os.listdir(a.seeds) if f.endswith('.xlsx'))
        if not seeds:
            sys.exit('no seed workbooks in ' + a.seeds)
    work = tempfile.mkdtemp(prefix='quorvane-fuzz-')
    env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0',
               UBSAN_OPTIONS='print_stacktrace=1:halt_on_error=1')
    case = os.path.join(work, 'case.csv' if a.csv else 'case.xlsx')
    bad = 0
    started = time.time()
    for k in range(a.count):
        data = damaged_text(rnd) if a.csv else damaged_workbook(rnd.choice(seeds), rnd)
        with open(case, 'wb') as f:
            f.write(data)
        args = [a.exe, '-o', os.path.join(work, 'out.xlsx'), case]
        if rnd.random() < 0.3:
            args.insert(1, '--formulas')
        if rnd.random() < 0.3:
            args.insert(1, '--separate-sheets')
        try:
            r = subprocess.run(args, capture_output=True, timeout=a.timeout, env=env)
            err = r.stderr.decode('utf-8', 'replace')
            failed = r.returncode not in (0, 1, 2) or 'Sanitizer' in err or 'runtime error' in err
            why = f'exit {r.returncode}\n{err[-2000:]}'
        except subprocess.TimeoutExpired:
            failed, why = True, 'hang'
        if failed:
            bad += 1
            kept = os.path.join(work, f'failed-{k}' + os.path.splitext(case)[1])
            with open(kept, 'wb') as f:
                f.write(data)
            print(f'case {k}: {why}\nkept as {kept}', flush=True)
    print(f'{a.count} cases, {bad} failed, {time.time() - started:.0f} s (work folder {work})')
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
