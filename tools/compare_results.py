#!/usr/bin/env python3
"""Compares two trees of run outputs (for instance two runs of tools/run_examples.sh):
numbers within a relative tolerance, all other text exactly, clock stamps ignored.

usage: compare_results.py DIR_A DIR_B [rtol [atol]]

rtol (default 1e-10) is the relative tolerance of every number.  Numbers that differ
by more but by at most atol (default 0) are listed apart and not counted as
differences.  The balance error of a mass-balance row (the last number of a row of a
.ba1 file) is round-off: it is not compared, it must only stay below 1e-8 %.  Exit
status 1 when anything differs."""
import os, re, sys
a, b = sys.argv[1], sys.argv[2]
rtol = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-10
atol = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0  # differences below it count apart
small = []
num = re.compile(r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[EeDd][-+]?\d+|[-+]\d{3})?')
clock = re.compile(r'\d{1,2}[:.]\d{2}[:.]\d{2,4}|\d{4}-\d{2}-\d{2};\d{2}:\d{2}|\d{4}-\d{2}-\d{2}')
def val(t):
    t = t.replace('D', 'E').replace('d', 'e')
    m = re.fullmatch(r'([-+]?(?:\d+\.?\d*|\.\d+))([-+]\d{3})', t)
    if m: t = m.group(1) + 'E' + m.group(2)
    return float(t)
bad = files = 0; worst = 0.0; worst_bal = 0.0
for root, _, fs in os.walk(a):
    for f in sorted(fs):
        pa = os.path.join(root, f); rel = os.path.relpath(pa, a); pb = os.path.join(b, rel)
        files += 1
        if not os.path.exists(pb): print('missing in B:', rel); bad += 1; continue
        la = open(pa, errors='replace').read().splitlines(); lb = open(pb, errors='replace').read().splitlines()
        if len(la) != len(lb): print(f'{rel}: {len(la)} vs {len(lb)} lines'); bad += 1; continue
        for i, (x, y) in enumerate(zip(la, lb)):
            if x == y: continue
            if clock.sub('#', x) == clock.sub('#', y): continue
            tx, ty = num.split(x), num.split(y)
            nx, ny = num.findall(x), num.findall(y)
            ok = [t.strip() for t in tx] == [t.strip() for t in ty] and len(nx) == len(ny)
            # the balance error (last column of the cumulated rows of .ba1) is round-off:
            # compared by magnitude, it must stay below 1e-8 %
            bal = rel.endswith('.ba1') and len(nx) >= 5
            if ok and bal:
                vp, vq = val(nx[-1]), val(ny[-1])
                worst_bal = max(worst_bal, abs(vp), abs(vq))
                if abs(vq) > 1e-8: ok = False
                nx, ny = nx[:-1], ny[:-1]
            if ok:
                for p, q in zip(nx, ny):
                    vp, vq = val(p), val(q)
                    d = abs(vp - vq) / max(abs(vp), abs(vq), 1e-300)
                    worst = max(worst, d)
                    if d > rtol:
                        if abs(vp - vq) <= atol: small.append((rel, i + 1, p, q))
                        else: ok = False
            if not ok:
                bad += 1
                if bad < 30: print(f'{rel}:{i+1}\n  A: {x}\n  B: {y}')
for root, _, fs in os.walk(b):
    for f in fs:
        if not os.path.exists(os.path.join(a, os.path.relpath(os.path.join(root, f), b))):
            print('missing in A:', os.path.relpath(os.path.join(root, f), b)); bad += 1
for r in small[:10]: print('below atol:', *r)
print(f'{len(small)} numbers differ by at most atol {atol:g}')
print(f'{files} files, {bad} differing lines/files, worst relative number difference {worst:.3g}, largest changed balance error {worst_bal:.3g} %')
sys.exit(1 if bad else 0)
