#!/usr/bin/env python3
"""Writes the simple case folding of Unicode's CaseFolding.txt (status C and S) as sorted C++ pairs.

Usage: case_fold_table.py CaseFolding.txt OUTPUT
"""
import sys


def foldings(lines):
    for line in lines:
        fields = [field.strip() for field in line.split("#", 1)[0].split(";")]
        if len(fields) >= 3 and fields[1] in ("C", "S"):
            yield int(fields[0], 16), int(fields[2], 16)


def main(source, output):
    with open(source, encoding="utf-8") as f:
        lines = f.readlines()
    pairs = sorted(foldings(lines))
    version = lines[0].lstrip("# ").strip() if lines else "CaseFolding.txt"
    with open(output, "w", encoding="ascii") as out:
        out.write(f"// Generated from {version} by case_fold_table.py: simple folding, status C and S.\n")
        for code, folded in pairs:
            out.write(f"{{0x{code:04X}, 0x{folded:04X}}},\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
