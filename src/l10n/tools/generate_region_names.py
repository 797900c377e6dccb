#!/usr/bin/env python3
"""Generates the region-name tables from CLDR's JSON data.

Usage: generate_region_names.py <node_modules dir> <output dir>

<node_modules dir> holds the npm packages cldr-localenames-full and cldr-core
at the version pinned below (see README.md beside this script). Writes into
<output dir>:
  <variant>.tsv     one per language variant of the catalogue: a line per
                    region, "CODE<TAB>name[<TAB>short[<TAB>variant]]", after
                    a header of "#" lines naming the CLDR release;
  countrycodes.inc  the officially assigned ISO 3166-1 alpha-2 codes and the
                    upper-cased English names and aliases that lead to them,
                    included by countrynames.cpp.
The tables are committed; the build only embeds them.
"""
import json
import os
import sys

CLDR_PACKAGE_VERSION = '48.2.0'

# Catalogue variant -> CLDR locale. The catalogue's plain "zh" is written in
# Traditional characters, "zh_SG" in Simplified ones.
VARIANTS = {
    'en': 'en', 'fil': 'fil', 'fr': 'fr', 'de': 'de', 'id': 'id', 'it': 'it', 'jv': 'jv',
    'ms': 'ms', 'pt': 'pt', 'es': 'es', 'tr': 'tr', 'vi': 'vi', 'zh': 'zh-Hant', 'zh_SG': 'zh',
    'bn': 'bn', 'my': 'my', 'km': 'km', 'hi': 'hi', 'ja': 'ja', 'ko': 'ko', 'ru': 'ru',
    'ta': 'ta', 'te': 'te', 'th': 'th', 'ar': 'ar', 'fa': 'fa', 'ur': 'ur',
}

# The UN M.49 areas the tables name.
AREAS = ['001', '002', '003', '005', '009', '011', '013', '014', '015', '017', '018', '019',
         '021', '029', '030', '034', '035', '039', '053', '054', '057', '061', '142', '143',
         '145', '150', '151', '154', '155', '202', '419']

# English names people use for a country that are not CLDR's display name.
ALIASES = {
    'GREAT BRITAIN': 'GB',
    'CZECH REPUBLIC': 'CZ',
    'UNITED STATES OF AMERICA': 'US',
    'KOREA': 'KR',
    'HONG KONG': 'HK',
    'UAE': 'AE',
    'TURKEY': 'TR',
}

# English names the client relies on; a release that renames one needs a look.
EXPECTED_ENGLISH = {
    'US': 'United States', 'GB': 'United Kingdom', 'HK': 'Hong Kong SAR China',
    'MO': 'Macao SAR China', 'CI': 'Côte d’Ivoire', 'TR': 'Türkiye', 'MM': 'Myanmar (Burma)',
    'KN': 'St. Kitts & Nevis', 'CD': 'Congo - Kinshasa', 'CC': 'Cocos (Keeling) Islands',
    '001': 'world',
}

ISO_CODE_COUNT = 249


def fail(message):
    sys.exit('generate_region_names: ' + message)


def load(path):
    with open(path, encoding='utf-8') as f:
        return json.load(f)


def package_version(modules, name):
    version = load(os.path.join(modules, name, 'package.json'))['version']
    if version != CLDR_PACKAGE_VERSION:
        fail(f'{name} is {version}, the tables are pinned to {CLDR_PACKAGE_VERSION}')
    return version


def territories(modules, locale):
    doc = load(os.path.join(modules, 'cldr-localenames-full', 'main', locale, 'territories.json'))
    return doc['main'][locale]['localeDisplayNames']['territories']


def iso_codes(modules, english):
    # Officially assigned codes have an ISO numeric code below 900 (900-999 are
    # user-assigned: EU, XK, ZZ...); CLDR's own codes (AC, DG, EA...) have none.
    # Withdrawn codes (AN, SU, YU...) keep theirs but have no display name.
    mappings = load(os.path.join(modules, 'cldr-core', 'supplemental', 'codeMappings.json'))
    codes = sorted(code for code, m in mappings['supplemental']['codeMappings'].items()
                   if len(code) == 2 and code.isalpha() and int(m.get('_numeric', '999')) < 900
                   and code in english)
    if len(codes) != ISO_CODE_COUNT:
        fail(f'{len(codes)} assigned ISO 3166-1 codes, expected {ISO_CODE_COUNT}')
    return codes


def region_codes(names):
    # Two-letter codes and the M.49 areas; alternative forms are read per code.
    codes = [c for c in names if '-alt-' not in c and (c in AREAS or (len(c) == 2 and c.isalpha()))]
    return sorted(codes, key=lambda c: (not c.isdigit(), c))


def check_text(locale, code, text):
    if not text or any(ch in text for ch in '\t\r\n') or text != text.strip():
        fail(f'{locale} {code}: unusable text {text!r}')


def write_table(out_dir, variant, locale, names, header):
    lines = list(header)
    lines.append(f'# Locale {locale}. Columns: code, name, short name, variant name.')
    for code in region_codes(names):
        fields = [code, names[code], names.get(code + '-alt-short', ''),
                  names.get(code + '-alt-variant', '')]
        for text in fields[1:]:
            if text:
                check_text(locale, code, text)
        while not fields[-1]:
            fields.pop()
        lines.append('\t'.join(fields))
    with open(os.path.join(out_dir, variant + '.tsv'), 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def cpp_string(text):
    # ASCII source whatever the compiler takes the file's encoding to be.
    out = []
    for ch in text:
        if ch in '\\"':
            out.append('\\' + ch)
        elif ord(ch) < 0x80:
            out.append(ch)
        elif ord(ch) <= 0xFFFF:
            out.append(f'\\u{ord(ch):04X}')
        else:
            out.append(f'\\U{ord(ch):08X}')
    return 'u"' + ''.join(out) + '"'


def write_codes(out_dir, codes, english, header):
    name_to_code = {}
    for code in codes:
        key = english[code].upper()
        if len(key) != len(english[code]):
            fail(f'{code}: {english[code]!r} changes length when upper-cased')
        if key in name_to_code:
            fail(f'{code} and {name_to_code[key]} share the English name {english[code]!r}')
        name_to_code[key] = code
    for alias, code in ALIASES.items():
        if alias in name_to_code:
            fail(f'alias {alias} is already a name')
        name_to_code[alias] = code
    lines = ['// ' + h.lstrip('# ') for h in header]
    lines.append('')
    lines.append('// The officially assigned ISO 3166-1 alpha-2 codes.')
    lines.append(f'static const char16_t *const kIsoCodes[{len(codes)}] = {{')
    for i in range(0, len(codes), 12):
        lines.append('    ' + ', '.join(cpp_string(c) for c in codes[i:i + 12]) + ',')
    lines.append('};')
    lines.append('')
    lines.append('// Upper-cased English name or alias -> code.')
    lines.append('struct CountryNameKey')
    lines.append('{')
    lines.append('    const char16_t *name;')
    lines.append('    const char16_t *code;')
    lines.append('};')
    lines.append(f'static const CountryNameKey kNameToCode[{len(name_to_code)}] = {{')
    for key in sorted(name_to_code):
        lines.append(f'    {{{cpp_string(key)}, {cpp_string(name_to_code[key])}}},')
    lines.append('};')
    with open(os.path.join(out_dir, 'countrycodes.inc'), 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    return len(name_to_code)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    modules, out_dir = argv[1], argv[2]
    names_version = package_version(modules, 'cldr-localenames-full')
    core_version = package_version(modules, 'cldr-core')
    os.makedirs(out_dir, exist_ok=True)
    header = [
        f'# Generated from CLDR {names_version.split(".")[0]} (npm cldr-localenames-full {names_version},'
        f' cldr-core {core_version})',
        '# by src/l10n/tools/generate_region_names.py: regenerate, do not edit.',
    ]

    english = territories(modules, 'en')
    codes = iso_codes(modules, english)
    for code, name in EXPECTED_ENGLISH.items():
        if english.get(code) != name:
            fail(f'English {code} is {english.get(code)!r}, expected {name!r}')
    for variant, locale in VARIANTS.items():
        names = territories(modules, locale)
        missing = [c for c in codes + AREAS if c not in names]
        if missing:
            fail(f'{locale} lacks {", ".join(missing)}')
        for code in ('HK', 'MO'):
            if not names.get(code + '-alt-short'):
                fail(f'{locale} has no short name for {code}')
        write_table(out_dir, variant, locale, names, header)
    keys = write_codes(out_dir, codes, english, header)
    print(f'generate_region_names: {len(VARIANTS)} tables, {len(codes)} codes, {keys} name keys')


if __name__ == '__main__':
    main(sys.argv)
