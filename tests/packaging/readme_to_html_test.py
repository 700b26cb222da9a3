#!/usr/bin/env python3
"""The Windows packages' manual, made from README.md by packaging/windows/readme_to_html.py:
a small fixture turns into the very page expected, and the page of the real README has
every section and every table row, with nothing it needs left outside it."""

import html.parser
import importlib.util
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
SOURCE = Path(__file__).resolve().parents[2]
CONVERTER = SOURCE / "packaging" / "windows" / "readme_to_html.py"
spec = importlib.util.spec_from_file_location("readme_to_html", CONVERTER)
readme_to_html = importlib.util.module_from_spec(spec)
spec.loader.exec_module(readme_to_html)

FIXTURE = """\
# Title

Intro with `a <b> & c`, **bold**, *italic*, a [link](https://example.org/?a=1&b=2),
a [file](docs/x.md) and *Second
part*.

## First part

- one
- two, `code
  wrapped`
and lazy

1. step
2. step with code:

   ```sh
   echo "<x>" && true
   ```

   after the code

## Second part

| key | meaning |
|---|---|
| `Loss` | *antenna* loss |
| a \\| b | `-95.5` |

<!-- not in tolvane(1) -->
After \\*stars\\* and C:\\Tolvane.

### Sub part

See *Sub part*, not *Sub*.
"""

FIXTURE_BODY = """\
<h1>Title</h1>
<p>Intro with <code>a &lt;b&gt; &amp; c</code>, <strong>bold</strong>, <em>italic</em>, \
a <a href="https://example.org/?a=1&amp;b=2">link</a>,
a file and <a href="#second-part"><em>Second
part</em></a>.</p>
<nav><strong>Contents</strong>
<ul>
<li><a href="#first-part">First part</a></li>
<li><a href="#second-part">Second part</a></li>
</ul>
</nav>
<h2 id="first-part">First part</h2>
<ul>
<li>one</li>
<li>two, <code>code wrapped</code>
and lazy</li>
</ul>
<ol>
<li>step</li>
<li><p>step with code:</p>
<pre><code>echo "&lt;x&gt;" &amp;&amp; true</code></pre>
<p>after the code</p></li>
</ol>
<h2 id="second-part">Second part</h2>
<table>
<tr><th>key</th><th>meaning</th></tr>
<tr><td><code>Loss</code></td><td><em>antenna</em> loss</td></tr>
<tr><td>a | b</td><td><code>-95.5</code></td></tr>
</table>
<p>After *stars* and C:\\Tolvane.</p>
<h3 id="sub-part">Sub part</h3>
<p>See <a href="#sub-part"><em>Sub part</em></a>, not <em>Sub</em>.</p>
"""


def body(page):
    return page[page.index("<body>\n") + 7:page.index("</body>")]


class Page(html.parser.HTMLParser):
    """What a test looks at in a page: its sections, the first cell of each table row,
    its references, its anchors, and whether every element is closed in order."""

    VOID = {"meta", "img", "br", "hr", "link", "input"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []
        self.sections = []
        self.first_cells = []
        self.references = []
        self.anchors = set()
        self.text = None
        self.row_cell = None
        self.feed(text)
        self.close()
        if self.open:
            self.faults.append(f"not closed: {self.open}")

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag not in self.VOID:
            self.open.append(tag)
        if "id" in attributes:
            self.anchors.add(attributes["id"])
        for name in ("href", "src"):
            if name in attributes:
                self.references.append(attributes[name])
        if tag == "h2" and "id" in attributes or tag == "td" and self.row_cell == 0:
            self.text = ""
        if tag == "tr":
            self.row_cell = 0

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append(f"</{tag}> closes {self.open[-1:] or 'nothing'}")
            return
        self.open.pop()
        if self.text is not None and tag in ("h2", "td"):
            (self.sections if tag == "h2" else self.first_cells).append(" ".join(self.text.split()))
            self.text = None
        if tag == "td":
            self.row_cell += 1

    def handle_data(self, data):
        if self.text is not None:
            self.text += data


def plain(markdown):
    """A README cell as its text reads on the page."""
    markdown = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    markdown = re.sub(r"\\(.)", r"\1", markdown.replace("`", "").replace("*", ""))
    return " ".join(markdown.split())


class Fixture(unittest.TestCase):
    def test_each_kind_of_markdown_turns_into_its_html(self):
        page = readme_to_html.convert(FIXTURE, SOURCE, "Tolvane 1.2.3 manual")
        self.assertTrue(page.startswith('<!DOCTYPE html>\n<html lang="en">\n<head>\n'
                                        '<meta charset="utf-8">\n'))
        self.assertIn("<title>Tolvane 1.2.3 manual</title>", page)
        self.assertIn("<style>", page)
        self.assertEqual(body(page), FIXTURE_BODY)
        self.assertEqual(Page(page).faults, [])

    def test_an_image_goes_into_the_page(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "docs").mkdir()
            (Path(folder) / "docs" / "w.png").write_bytes(b"\x89PNG\r\n")
            page = readme_to_html.convert("![The window](docs/w.png)\n", folder, "t")
        self.assertEqual(body(page),
                         '<p><img src="data:image/png;base64,iVBORw0K" alt="The window"></p>\n')

    def test_what_cannot_be_made_into_the_page_is_refused_with_its_reason(self):
        cases = [
            ("![gone](docs/none.png)\n", "image docs/none.png: no image file"),
            ("![far](https://example.org/w.png)\n",
             "image https://example.org/w.png: only the source tree's images go into the page"),
            ("text\n\n```sh\necho\n", "line 3: a code block that is not closed"),
            ("| a | b |\n| c | d |\n", "line 1: a table without its line of dashes"),
        ]
        for markdown, reason in cases:
            with self.subTest(markdown=markdown):
                with self.assertRaises(readme_to_html.ReadmeError) as raised:
                    readme_to_html.convert(markdown, SOURCE, "t")
                self.assertTrue(str(raised.exception).startswith(reason), str(raised.exception))


class Readme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.readme = (SOURCE / "README.md").read_text(encoding="utf-8")
        with tempfile.TemporaryDirectory() as folder:
            output = Path(folder) / "Tolvane manual.html"
            subprocess.run([sys.executable, "-B", str(CONVERTER), str(SOURCE / "README.md"),
                            str(output), "--title", "Tolvane manual"], check=True)
            cls.page = Page(output.read_text(encoding="utf-8"))

    def test_the_page_is_well_formed(self):
        self.assertEqual(self.page.faults, [])

    def test_every_section_is_there_in_order(self):
        headings = re.findall(r"^## +(.*?) *$", self.readme, re.M)
        self.assertGreater(len(headings), 10)
        self.assertEqual(self.page.sections, [plain(each) for each in headings])

    def test_every_table_row_is_there(self):
        first_cells = []
        row = 0
        for line in self.readme.splitlines():
            row = row + 1 if line.startswith("|") else 0
            if row > 2:
                first_cells.append(plain(re.split(r"(?<!\\)\|", line)[1]))
        self.assertGreater(len(first_cells), 30)
        self.assertEqual(self.page.first_cells, first_cells)

    def test_nothing_is_left_outside_the_page(self):
        for reference in self.page.references:
            with self.subTest(reference=reference[:40]):
                if reference.startswith("#"):
                    self.assertIn(reference[1:], self.page.anchors)
                else:
                    self.assertRegex(reference, r"^(data:image/|https?:|mailto:)")


if __name__ == "__main__":
    unittest.main()
