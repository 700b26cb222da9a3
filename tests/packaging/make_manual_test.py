#!/usr/bin/env python3
"""The manuals made from docs/ by packaging/make_manual.py: small fixtures turn into
the very HTML and roff expected, each platform's parts go to its manual alone, and
the Windows page of the real manual has every section and table row of its text,
every link inside the page or the package, and no Linux or developer step."""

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
CONVERTER = SOURCE / "packaging" / "make_manual.py"
spec = importlib.util.spec_from_file_location("make_manual", CONVERTER)
make_manual = importlib.util.module_from_spec(spec)
spec.loader.exec_module(make_manual)

LINKS = {"notes.md": "Tolvane notes.html"}

FIXTURE = """\
# Title

Intro with `a <b> & c`, **bold**, *italic*, a [link](https://example.org/?a=1&b=2),
[the notes](notes.md) and *Second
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

| key | meaning | Linux | Windows: data |
|---|---|---|---|
| `Loss` | *antenna* loss | `Loss=0.5` | `0.5` |
| a \\| b | `-95.5` | `x` | `y` |

<!-- Linux only -->
On Linux, `~/.config`.

<!-- Windows only -->
After \\*stars\\* and C:\\Tolvane.

<!-- Windows only -->
```bat
reg query HKCU
```

### Sub part

See *Sub part*, not *Sub*.

<!-- Linux only -->
## Linux part

Only here.

### Its own part

Here too.

## Last part

The end.
"""

FIXTURE_HTML = """\
<h1>Title</h1>
<p>Intro with <code>a &lt;b&gt; &amp; c</code>, <strong>bold</strong>, <em>italic</em>, \
a <a href="https://example.org/?a=1&amp;b=2">link</a>,
<a href="Tolvane%20notes.html">the notes</a> and <a href="#second-part"><em>Second
part</em></a>.</p>
<nav><strong>Contents</strong>
<ul>
<li><a href="#first-part">First part</a></li>
<li><a href="#second-part">Second part</a></li>
<li><a href="#last-part">Last part</a></li>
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
<tr><th>key</th><th>meaning</th><th>Windows: data</th></tr>
<tr><td><code>Loss</code></td><td><em>antenna</em> loss</td><td><code>0.5</code></td></tr>
<tr><td>a | b</td><td><code>-95.5</code></td><td><code>y</code></td></tr>
</table>
<p>After *stars* and C:\\Tolvane.</p>
<pre><code>reg query HKCU</code></pre>
<h3 id="sub-part">Sub part</h3>
<p>See <a href="#sub-part"><em>Sub part</em></a>, not <em>Sub</em>.</p>
<h2 id="last-part">Last part</h2>
<p>The end.</p>
"""

FIXTURE_ROFF = """\
[FIRST PART]
.IP \\(bu 2
one
.IP \\(bu 2
two, \\fBcode wrapped\\fR and lazy
.IP 1. 4
step
.IP 2. 4
step with code:
.PP
.RS 4
.nf
echo "<x>" && true
.fi
.RE
.PP
after the code
[SECOND PART]
.TP
\\fBLoss\\fR
\\fIantenna\\fR loss
.br
\\fILinux:\\fR \\fBLoss=0.5\\fR
.TP
a | b
\\fB\\-95.5\\fR
.br
\\fILinux:\\fR \\fBx\\fR
.PP
On Linux, \\fB~/.config\\fR.
.SS Sub part
.PP
See \\fISub part\\fR, not \\fISub\\fR.
[LINUX PART]
.PP
Only here.
.SS Its own part
.PP
Here too.
"""


def body(page):
    return page[page.index("<body>\n") + 7:page.index("</body>")]


def html_page(text, links=LINKS, folder=SOURCE):
    return make_manual.Html(make_manual.Source(text, folder, "windows", links)).page("t")


def roff(text, sections, links=LINKS):
    return make_manual.Roff(make_manual.Source(text, SOURCE, "linux", links)).sections(sections)


class Page(html.parser.HTMLParser):
    """What a test looks at in a page: its sections, the first cell of each table row,
    its references, its anchors, its text, and whether every element is closed in
    order."""

    VOID = {"meta", "img", "br", "hr", "link", "input"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []
        self.sections = []
        self.first_cells = []
        self.references = []
        self.anchors = set()
        self.words = []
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
        if "style" not in self.open:
            self.words.append(data)
        if self.text is not None:
            self.text += data


def plain(markdown):
    """A Markdown cell as its text reads on the page: code as it stands, marks and
    escapes gone elsewhere."""
    parts = markdown.split("`")
    for at in range(0, len(parts), 2):
        text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", parts[at])
        parts[at] = re.sub(r"\\(.)", r"\1", text.replace("*", ""))
    return " ".join("".join(parts).split())


class Fixture(unittest.TestCase):
    def test_each_kind_of_markdown_turns_into_its_html_with_the_windows_parts(self):
        page = html_page(FIXTURE)
        self.assertTrue(page.startswith('<!DOCTYPE html>\n<html lang="en">\n<head>\n'
                                        '<meta charset="utf-8">\n'))
        self.assertIn("<title>t</title>", page)
        self.assertEqual(body(page), FIXTURE_HTML)
        self.assertEqual(Page(page).faults, [])

    def test_each_kind_of_markdown_turns_into_roff_with_the_linux_parts(self):
        self.assertEqual(roff(FIXTURE, ["First part", "Second part", "Linux part"]),
                         FIXTURE_ROFF)

    def test_the_sections_of_the_windows_page_are_listed_a_line_each(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "m.md").write_text(FIXTURE, encoding="utf-8")
            listed = subprocess.run([sys.executable, "-B", str(CONVERTER), "sections",
                                     str(Path(folder) / "m.md"), "-"],
                                    check=True, capture_output=True, text=True).stdout
        self.assertEqual(listed, "First part\nSecond part\nLast part\n")

    def test_a_link_to_a_file_of_the_package_says_where_it_is_in_roff(self):
        self.assertEqual(roff("## A\n\nSee [the notes](notes.md), `.x` and\n.y\n", ["A"],
                              {"notes.md": "/usr/share/doc/t/notes.md.gz"}),
                         "[A]\n.PP\nSee the notes (\\fB/usr/share/doc/t/notes.md.gz\\fR), "
                         "\\fB.x\\fR and .y\n")

    def test_an_image_goes_into_the_page_and_stays_out_of_roff(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "w.png").write_bytes(b"\x89PNG\r\n")
            page = html_page("![The window](w.png)\n", folder=folder)
        self.assertEqual(body(page),
                         '<p><img src="data:image/png;base64,iVBORw0K" alt="The window"></p>\n')
        self.assertEqual(roff("## A\n\n![The window](w.png)\n\nText.\n", ["A"]),
                         "[A]\n.PP\nText.\n")

    def test_what_cannot_be_made_into_a_manual_is_refused_with_its_reason(self):
        cases = [
            ("html", "![gone](none.png)\n", "image none.png: no image file"),
            ("html", "![far](https://example.org/w.png)\n",
             "image https://example.org/w.png: only the source tree's images go into the page"),
            ("html", "text\n\n```sh\necho\n", "a code block that is not closed: ```sh"),
            ("html", "| a | b |\n| c | d |\n", "a table without its line of dashes: a | b"),
            ("html", "See [the log](log.md).\n",
             "link log.md: not in the package (name it with --link)"),
            ("man", "## A\n\nSee [the log](log.md).\n",
             "link log.md: not in the package (name it with --link)"),
            ("html", "See *Only here*.\n\n<!-- Linux only -->\n## Only here\n\nx\n",
             "*Only here* names a section that the windows manual leaves out"),
            ("man", "## A\n\nSee *Only here*.\n\n<!-- Windows only -->\n## Only here\n\nx\n",
             "*Only here* names a section that the linux manual leaves out"),
            ("man", "## A\n\nx\n", 'no section "B" for the manual page'),
            ("man", "## A\n\nx\n\n<!-- Linux only -->\n\n", "line 5: a marker with nothing after it"),
        ]
        for form, markdown, reason in cases:
            with self.subTest(markdown=markdown):
                with self.assertRaises(make_manual.ManualError) as raised:
                    if form == "html":
                        html_page(markdown)
                    else:
                        roff(markdown, ["A", "B"])
                self.assertTrue(str(raised.exception).startswith(reason), str(raised.exception))


def windows_text(path):
    return "\n".join(make_manual.for_platform(path.read_text(encoding="utf-8"), "windows"))


class WindowsPages(unittest.TestCase):
    """The pages that make-packages.sh puts into the Windows packages."""

    PACKAGE = {"Tolvane protocol.html"}

    @classmethod
    def setUpClass(cls):
        cls.pages = {}
        with tempfile.TemporaryDirectory() as folder:
            for name, extra in (("manual", ["--link", "protocol.md=Tolvane protocol.html"]),
                                ("protocol", [])):
                output = Path(folder) / f"{name}.html"
                subprocess.run([sys.executable, "-B", str(CONVERTER), "html",
                                str(SOURCE / "docs" / f"{name}.md"), str(output), *extra],
                               check=True)
                cls.pages[name] = Page(output.read_text(encoding="utf-8"))

    def test_each_page_is_well_formed_and_has_every_section_and_table_row_in_order(self):
        for name, page in self.pages.items():
            with self.subTest(page=name):
                text = windows_text(SOURCE / "docs" / f"{name}.md")
                self.assertEqual(page.faults, [])
                headings = re.findall(r"^## +(.*?) *$", text, re.M)
                self.assertGreater(len(headings), 3)
                self.assertEqual(page.sections, [plain(each) for each in headings])
                first_cells = []
                row = 0
                for line in text.splitlines():
                    row = row + 1 if line.startswith("|") else 0
                    if row > 2:
                        first_cells.append(plain(re.split(r"(?<!\\)\|", line)[1]))
                self.assertGreater(len(first_cells), 20)
                self.assertEqual(page.first_cells, first_cells)

    def test_every_link_leads_inside_the_page_or_the_package(self):
        for name, page in self.pages.items():
            for reference in page.references:
                with self.subTest(page=name, reference=reference[:40]):
                    if reference.startswith("#"):
                        self.assertIn(reference[1:], page.anchors)
                    elif not re.match(r"^(data:image/|https?:|mailto:)", reference):
                        self.assertIn(reference.replace("%20", " "), self.PACKAGE)

    def test_the_manual_has_the_windows_steps_and_no_linux_or_developer_step(self):
        words = " ".join(self.pages["manual"].words)
        for wanted in ("HKEY_CURRENT_USER", "%LOCALAPPDATA%\\Tolvane\\tolvane.log", "SmartScreen",
                       "Windows Firewall", "shell:startup", "reg delete", "tolvane-cli.exe"):
            self.assertIn(wanted, words)
        for unwanted in ("Linux", "Debian", "apt-get", "sudo", "systemctl", "./build.sh",
                         "build/bin", "XDG_", "~/.", "/usr/", "SIGTERM", "cmake"):
            self.assertNotIn(unwanted, words)


if __name__ == "__main__":
    unittest.main()
