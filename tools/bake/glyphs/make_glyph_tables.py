#!/usr/bin/env python3
"""Makes the code point lists of the Japanese, Korean and Chinese fonts
(game/interface/sprites/FontGlyphTableData.inc): common characters of each script, with the
lengths, first entries and last entries the game's fonts have.

Sources (Debian packages, installed by hand when the lists are remade; the build never runs
this): kanjidic (newspaper frequency ranks of kanji), unicode-data (Unihan's kHanyuPinlu
frequency counts of modern Chinese), and the Korean message catalogues under
/usr/share/locale/ko (syllable frequencies of real Korean text), limited to the 2350
syllables of KS X 1001. The Chinese list is of simplified characters (zh-Hans). Every character of the demo texts of that language is kept.

Usage: make_glyph_tables.py REPO_ROOT
"""
import bz2
import collections
import gettext
import glob
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else '.'


def ascii_without(skip):
    return [c for c in range(0x20, 0x7F) if chr(c) not in skip]


def demo_chars(lang):
    chars = set()
    with open(os.path.join(ROOT, 'assets/demo/texts', lang + '.txt'), encoding='utf-8') as f:
        for line in f:
            if line.startswith(';') or ' ' not in line:
                continue
            chars.update(ord(c) for c in line.rstrip('\n').split(' ', 1)[1])
    return chars


def fill(fixed, ranked, forced, length, limit):
    """fixed code points, then forced ones, then the best ranked below limit, to length."""
    table = set(fixed) | set(forced)
    for c in ranked:
        if len(table) >= length:
            break
        if c < limit:
            table.add(c)
    if len(table) != length:
        sys.exit('cannot reach %d entries (have %d)' % (length, len(table)))
    return sorted(table)


def japanese():
    ranks = []
    with open('/usr/share/edict/kanjidic', encoding='euc_jp', errors='replace') as f:
        for line in f:
            if line.startswith('#'):
                continue
            m = re.search(r' F(\d+)', line)
            if m:
                ranks.append((int(m.group(1)), ord(line[0])))
    ranked = [c for _, c in sorted(ranks)]
    punct = [0x3001, 0x3002, 0x300C, 0x300D, 0x300E, 0x300F, 0x30FB, 0x30FC]
    kana = list(range(0x3041, 0x3094)) + list(range(0x30A1, 0x30F5))
    fixed = ascii_without('"$') + punct + kana + [0x9B54, 0xFF01, 0xFF08, 0xFF09, 0xFF1F]
    forced = {c for c in demo_chars('ja') if c >= 0x80}
    return fill(fixed, ranked, forced, 658, 0x9B54)


def chinese():
    counts = {}
    with bz2.open('/usr/share/unicode/Unihan_Readings.txt.bz2', 'rt', encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 3 and parts[1] == 'kHanyuPinlu':
                counts[int(parts[0][2:], 16)] = sum(int(n) for n in re.findall(r'\((\d+)\)', parts[2]))
    # Simplified script: a character whose simplified form is another one is left out.
    traditional = set()
    with bz2.open('/usr/share/unicode/Unihan_Variants.txt.bz2', 'rt', encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 3 and parts[1] == 'kSimplifiedVariant':
                c = int(parts[0][2:], 16)
                if any(int(v[2:], 16) != c for v in parts[2].split()):
                    traditional.add(c)
    ranked = sorted((c for c in counts if c not in traditional), key=lambda c: (-counts[c], c))
    punct = [0x201C, 0x201D, 0x3001, 0x3002, 0x300A, 0x300B, 0xFF01, 0xFF08, 0xFF09]
    fixed = ascii_without('"$&\'()*') + punct + [0xFF0C, 0xFF1A, 0xFF1F]
    forced = {c for c in demo_chars('zh') if c >= 0x80}
    return fill(fixed, ranked, forced, 953, 0xFF0C)


def korean():
    counts = collections.Counter()
    for path in sorted(glob.glob('/usr/share/locale/ko/LC_MESSAGES/*.mo')):
        try:
            with open(path, 'rb') as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for text in catalog.values():
            counts.update(ord(c) for c in text if 0xAC00 <= ord(c) <= 0xD7A3)
    common = set()
    for c in range(0xAC00, 0xD7A4):
        try:
            chr(c).encode('euc_kr')
            common.add(c)
        except UnicodeEncodeError:
            pass
    ranked = sorted((c for c in common if counts[c]), key=lambda c: (-counts[c], c))
    ranked += sorted(c for c in common if not counts[c])
    fixed = ascii_without('"') + [0xD76C, 0xD788, 0xD798]
    forced = {c for c in demo_chars('ko') if c >= 0x80}
    return fill(fixed, ranked, forced, 609, 0xD76C)


def emit(out, name, table):
    out.write('const uint16_t %s[%d] = {\n' % (name, len(table)))
    for i in range(0, len(table), 12):
        out.write('    ' + ', '.join('0x%04X' % c for c in table[i:i + 12]) + ',\n')
    out.write('};\n')


def main():
    tables = [('kJapanese', japanese()), ('kKorean', korean()), ('kChinese', chinese())]
    path = os.path.join(ROOT, 'game/interface/sprites/FontGlyphTableData.inc')
    with open(path, 'w') as out:
        out.write('// Made by tools/bake/glyphs/make_glyph_tables.py: common characters of each\n'
                  '// script in code point order (see the script for the sources). Do not edit.\n')
        for name, table in tables:
            out.write('\n')
            emit(out, name, table)
    for name, table in tables:
        print(name, len(table), ' '.join('%04X' % c for c in table[:5]), '...',
              ' '.join('%04X' % c for c in table[-5:]))


main()
