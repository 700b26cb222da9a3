#!/usr/bin/env python3
"""The documents as the package installs them (cmake --install, component documents):
every link of each leads to a file installed beside it, compressed or not, so that
the package's README and manual point at nothing it lacks.

    installed_documents_test.py <cmake> <build folder>
"""

import gzip
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def links(text):
    """The links of Markdown TEXT to files, outside its code."""
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`]*`", "", text)
    return [target for target in LINK.findall(text)
            if not re.match(r"^(https?:|mailto:|#)", target)]


class InstalledDocuments(unittest.TestCase):
    CMAKE = None
    BUILD = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        subprocess.run([cls.CMAKE, "--install", cls.BUILD, "--prefix", cls.folder.name,
                        "--component", "documents"], check=True, stdout=subprocess.DEVNULL)
        cls.docs = Path(cls.folder.name) / "share" / "doc" / "tolvane"

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_readme_manual_and_protocol_notes_are_there(self):
        for name in ("README.md.gz", "docs/manual.md.gz", "docs/protocol.md.gz"):
            self.assertTrue((self.docs / name).is_file(), name)

    def test_every_link_leads_to_an_installed_file(self):
        pages = sorted(self.docs.rglob("*.md.gz"))
        self.assertGreater(len(pages), 2)
        checked = 0
        for page in pages:
            text = gzip.decompress(page.read_bytes()).decode("utf-8")
            for target in links(text):
                with self.subTest(page=str(page.relative_to(self.docs)), link=target):
                    place = page.parent / target
                    self.assertTrue(place.is_file() or Path(f"{place}.gz").is_file())
                    checked += 1
        self.assertGreater(checked, 5)


if __name__ == "__main__":
    InstalledDocuments.CMAKE, InstalledDocuments.BUILD = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
