#!/usr/bin/env python3
"""The layer check on small made-up trees: a clean one passes, and each fault
it is there to find fails it."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# A clean tree: each layer uses the ones below it, the dashboard the UI kit.
CLEAN = {
    "foundation/clock.h": "",
    "backend/apiclient.h": '#include "clock.h"\n',
    "l10n/texts.h": '#include "clock.h"\n',
    "session/account.h": '#include "apiclient.h"\n#include "texts.h"\n',
    "vpn/core/channel.h": '#include "clock.h"\n',
    "vpn/connect/flow.h": '#include "channel.h"\n#include "account.h"\n',
    "vpn/vpnlog.h": "",
    "ui/messenger.h": '#include "texts.h"\n#include <QObject>\n',
    "dashboard/screen.h": '#include "flow.h"\n#include "messenger.h"\n',
    "app/start.cpp": '#include "screen.h"\n#include "router.h"\n',
    "app/shell/router.h": "",
    "vpn/CMakeLists.txt": "lumvaren_add_module(lumvaren_vpn\n  SOURCES a.cpp\n  LIBS lumvaren_foundation Qt6::Core)\n",
    "dashboard/CMakeLists.txt": "lumvaren_add_module(lumvaren_dashboard\n  URI Lumvaren.Dashboard\n"
                                "  LIBS lumvaren_vpn lumvaren_ui)\n",
    "dashboard/qml/Page.qml": "import QtQuick\nimport Lumvaren.Ui\n",
    "app/shell/CMakeLists.txt": "lumvaren_add_module(lumvaren_shell\n  URI Lumvaren.Shell\n  LIBS lumvaren_dashboard)\n",
    "ui/CMakeLists.txt": "lumvaren_add_module(lumvaren_ui\n  URI Lumvaren.Ui\n  LIBS lumvaren_foundation)\n",
    "foundation/CMakeLists.txt": "lumvaren_add_library(lumvaren_foundation SOURCES clock.h)\n",
}


def run(changes):
    tree = dict(CLEAN)
    tree.update(changes)
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, "src", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        argv = sys.argv
        sys.argv = ["check_layers.py", root]
        try:
            with contextlib.redirect_stdout(out):
                code = check_layers.main()
        finally:
            sys.argv = argv
    return code, out.getvalue()


class LayerCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run({})
        self.assertEqual(code, 0, out)

    def test_faults_fail(self):
        cases = {
            "an include up a layer": {"session/account.h": '#include "flow.h"\n'},
            "a feature reaching the shell": {"dashboard/screen.h": '#include "router.h"\n'},
            "sideways between layers of one rank": {"backend/apiclient.h": '#include "texts.h"\n'},
            "the UI kit on the VPN layer": {"ui/messenger.h": '#include "channel.h"\n'},
            "the VPN layer on the UI kit": {"vpn/core/channel.h": '#include "messenger.h"\n'},
            "two rooms in a circle": {"vpn/core/channel.h": '#include "flow.h"\n'},
            "a lower library linking a higher one": {
                "vpn/CMakeLists.txt": "lumvaren_add_module(lumvaren_vpn\n  LIBS lumvaren_dashboard)\n"},
            "a link in target_link_libraries": {
                "ui/CMakeLists.txt": "lumvaren_add_module(lumvaren_ui LIBS lumvaren_foundation)\n"
                                     "target_link_libraries(lumvaren_ui PUBLIC lumvaren_vpn)\n"},
            "one file name in two places": {"app/shell/clock.h": ""},
            "a feature's QML importing the shell": {
                "dashboard/qml/Page.qml": "import QtQuick\nimport Lumvaren.Shell\n"},
        }
        for name, changes in cases.items():
            with self.subTest(name):
                code, out = run(changes)
                self.assertEqual(code, 1, out)
                self.assertIn("FAIL:", out)

    def test_files_in_a_circle_fail(self):
        code, out = run({"vpn/core/channel.h": '#include "clock.h"\n#include "pool.h"\n',
                         "vpn/core/pool.h": '#include "channel.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL: files include each other: src/vpn/core/channel <-> src/vpn/core/pool", out)

    def test_sizes_are_only_reported(self):
        code, out = run({"vpn/core/big.cpp": "int x;\n" * 3001})
        self.assertEqual(code, 0, out)
        self.assertIn("file over 800 lines", out)
        self.assertIn("room over 3000 lines: src/vpn/core", out)


if __name__ == "__main__":
    unittest.main()
