#!/bin/bash
# Runs every folder of examples/ with the given program, each in a copy under OUTDIR
# (the tree stays clean).  usage: tools/run_examples.sh PROGRAM OUTDIR
set -e
bin=$(readlink -f "$1")
out="$2"
src="$(dirname "$(readlink -f "$0")")/../examples"
rm -rf "$out"
mkdir -p "$out"
for d in "$src"/*/; do
    n=$(basename "$d")
    cp -r "$d" "$out/$n"
    (cd "$out/$n" && "$bin" < /dev/null > console.txt 2>&1; echo "rc=$?" >> console.txt)
done
