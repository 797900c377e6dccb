#!/usr/bin/env python3
"""Generates AppLocalizations from the message declarations.

Usage: generate_accessors.py <messages.json> <applocalizations.h.in> <output dir>

Writes applocalizations.h (one property per text message, one method per
formatted or plural message) and messagetable.cpp (the declaration table and
the accessor bodies, each a call into the table-driven lookup).
"""
import json
import os
import re
import sys
from collections import OrderedDict

# Members of AppLocalizations and QObject that a key must not shadow, and
# C++ words that cannot be names. ("disconnect" is a key: it hides
# QObject::disconnect inside the class, which never calls it unqualified.)
RESERVED = {
    'localeName', 'rightToLeft', 'supportedLocaleNames', 'setVariant', 'useLanguage',
    'usePreferredLocales', 'nativeLanguageName', 'textOf', 'languageChanged', 'instance',
    'create', 'textAt', 'formatAt', 'pluralAt', 'pluralOf', 'reportArgument', 'functionAt', 'messageAt', 'objectName', 'destroyed',
    'deleteLater', 'parent', 'children', 'toString', 'metaObject', 'event', 'connect', 'tr',
    'alignas', 'alignof', 'and', 'asm', 'auto', 'bool', 'break', 'case', 'catch', 'char',
    'class', 'const', 'continue', 'default', 'delete', 'do', 'double', 'else', 'enum',
    'explicit', 'export', 'extern', 'false', 'float', 'for', 'friend', 'goto', 'if', 'inline',
    'int', 'long', 'mutable', 'namespace', 'new', 'not', 'nullptr', 'operator', 'or',
    'private', 'protected', 'public', 'register', 'return', 'short', 'signed', 'sizeof',
    'static', 'struct', 'switch', 'template', 'this', 'throw', 'true', 'try', 'typedef',
    'typename', 'union', 'unsigned', 'using', 'virtual', 'void', 'volatile', 'while',
    'signals', 'slots', 'emit', 'foreach', 'forever', 'Q_SIGNALS', 'Q_SLOTS',
}
SETTINGS = {'supportEmail': 'app/support_email'}
CPP_TYPES = {'int': 'qint64', 'text': 'const QString &'}
KEY_RE = re.compile(r'^[a-z][A-Za-z0-9]*$')


def fail(message):
    sys.exit('generate_accessors: ' + message)


def load(path):
    with open(path, encoding='utf-8') as f:
        groups = json.load(f, object_pairs_hook=OrderedDict)
    messages = []
    seen = set()
    for group, keys in groups.items():
        for key, decl in keys.items():
            if not KEY_RE.match(key):
                fail(f'"{key}" is not a lowerCamelCase key')
            if key in RESERVED:
                fail(f'"{key}" clashes with a member or a C++ word')
            if key in seen:
                fail(f'"{key}" is declared twice')
            if key.endswith('Function'):
                fail(f'"{key}" ends like the generated QML readers')
            seen.add(key)
            params = decl.get('params', OrderedDict())
            for name, kind in params.items():
                if kind not in ('int', 'text', 'setting'):
                    fail(f'"{key}": parameter "{name}" has unknown type "{kind}"')
                if kind == 'setting' and name not in SETTINGS:
                    fail(f'"{key}": no setting is known for "{name}"')
            if 'plural' in decl:
                kind = 'plural'
                params = OrderedDict([('count', 'int')])
            elif any(t != 'setting' for t in params.values()):
                kind = 'format'
            else:
                kind = 'text'
            messages.append((key, group, kind, params))
    return messages


def caller_params(params):
    return [(n, t) for n, t in params.items() if t != 'setting']


def main():
    messages_path, template_path, out_dir = sys.argv[1:4]
    messages = load(messages_path)
    os.makedirs(out_dir, exist_ok=True)

    props, decls, bodies, table, functions = [], [], [], [], []
    for index, (key, group, kind, params) in enumerate(messages):
        args = caller_params(params)
        signature = ', '.join(f'{CPP_TYPES[t]}{"" if t == "text" else " "}{n}' for n, t in args)
        if kind == 'text':
            props.append(f'    Q_PROPERTY(QString {key} READ {key} NOTIFY languageChanged)')
            decls.append(f'    QString {key}() const;')
        else:
            # QML reads a function from a notifying property, so a binding
            # that calls it depends on the language like any text property.
            props.append(f'    Q_PROPERTY(QJSValue {key} READ {key}Function NOTIFY languageChanged)')
            decls.append(f'    QString {key}({signature}) const;')
            functions.append(f'    QJSValue {key}Function() const {{ return functionAt({index}); }}')
        if kind == 'plural':
            body = f'return pluralAt({index}, count);'
        elif not params:
            body = f'return textAt({index});'
        else:
            pieces = []
            for n, t in params.items():
                if t == 'int':
                    value = f'QString::number({n})'
                elif t == 'text':
                    value = n
                else:
                    value = f'AppSettings::instance().string(QStringLiteral("{SETTINGS[n]}"))'
                pieces.append(f'{{u"{n}", {value}}}')
            body = f'return formatAt({index}, {{{", ".join(pieces)}}});'
        bodies.append(f'QString AppLocalizations::{key}({signature}) const {{ {body} }}')

        param_rows = ', '.join(
            f'{{"{n}", ParamType::{t.capitalize()}, {json.dumps(SETTINGS[n]) if t == "setting" else "nullptr"}}}'
            for n, t in params.items())
        if params:
            table.append(f'constexpr ParamDecl p{index}[] = {{{param_rows}}};')
        kind_name = kind.capitalize()
        span = f'p{index}' if params else 'std::span<const ParamDecl>()'
        table.append(f'    // {{"{key}", "{group}", MessageKind::{kind_name}, {span}}},')

    header = open(template_path, encoding='utf-8').read()
    header = header.replace('@PROPERTIES@', '\n'.join(props) + '\n')
    header = header.replace('@DECLARATIONS@', '    // Messages.\n' + '\n'.join(decls) + '\n')
    header = header.replace('@FUNCTIONS@', '\n'.join(functions) + '\n')
    write(os.path.join(out_dir, 'applocalizations.h'), header)

    param_arrays = [t for t in table if t.startswith('constexpr')]
    rows = [t.replace('    // ', '    ', 1) for t in table if t.startswith('    // ')]
    source = [
        '// Generated by tools/generate_accessors.py from catalogue/messages.json.',
        '#include "applocalizations.h"',
        '#include "messages.h"',
        '',
        '#include "appsettings.h"',
        '',
        '#include <QHash>',
        '',
        'namespace l10n {',
        'namespace {',
        *param_arrays,
        '',
        'constexpr MessageDecl kMessages[] = {',
        *rows,
        '};',
        '} // namespace',
        '',
        'std::span<const MessageDecl> messageDecls() { return kMessages; }',
        '',
        'int messageIndex(QStringView key)',
        '{',
        '    static const QHash<QString, int> index = [] {',
        '        QHash<QString, int> out;',
        '        for (int i = 0; i < int(std::size(kMessages)); ++i)',
        '            out.insert(QString::fromLatin1(kMessages[i].key), i);',
        '        return out;',
        '    }();',
        '    return index.value(key.toString(), -1);',
        '}',
        '',
        '} // namespace l10n',
        '',
        *bodies,
        '',
    ]
    write(os.path.join(out_dir, 'messagetable.cpp'), '\n'.join(source))


def write(path, text):
    # Leave an unchanged file alone so nothing rebuilds for nothing.
    if os.path.exists(path) and open(path, encoding='utf-8').read() == text:
        return
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
