#!/usr/bin/env python3
"""Turns README.md into one self-contained HTML page, the manual of the Windows
packages, so that it says what the README says. Knows the Markdown that the README
uses: headings, paragraphs, bullet and numbered lists (with paragraphs and code
blocks inside), tables, fenced code blocks, inline code, bold, italic, links and
images. Images are put into the page; links to files of the source tree become
their text, since the page travels without them.

    readme_to_html.py README.md "Tolvane manual.html" [--title "Tolvane 1.2.3 manual"]
"""

import argparse
import base64
import html
import mimetypes
import re
import sys
from pathlib import Path

STYLE = """
body { font-family: "Segoe UI", system-ui, sans-serif; line-height: 1.5; color: #1b1b1b;
       max-width: 52em; margin: 2em auto; padding: 0 1em; }
h1, h2, h3 { line-height: 1.2; }
h2 { margin-top: 2em; padding-bottom: .2em; border-bottom: 1px solid #ccc; }
code, pre { font-family: Consolas, "Liberation Mono", monospace; font-size: .92em; }
code { background: #f2f2f2; padding: 0 .2em; white-space: pre-wrap; }
pre { background: #f2f2f2; padding: .6em .8em; overflow-x: auto; }
pre code { padding: 0; white-space: pre; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: .3em .5em; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
img { max-width: 100%; }
nav ul { columns: 2; }
"""

FENCE = re.compile(r"^( *)```")
HEADING = re.compile(r"^(#{1,6}) +(.*?) *#* *$")
ITEM = re.compile(r"^(?:- |\d+\. )")
COMMENT = re.compile(r"^ *<!--.*--> *$")


class ReadmeError(Exception):
    pass


def slug(title):
    """The anchor of a heading, as the forges make it."""
    text = re.sub(r"[^\w\- ]", "", title.lower())
    return text.replace(" ", "-")


def indent(line):
    return len(line) - len(line.lstrip(" "))


# What ends a paragraph without a blank line; of numbered items only a first one, so
# that a wrapped line that starts with a number stays in its paragraph.
def starts_block(line):
    text = line.lstrip(" ")
    item = ITEM.match(text) and (not text[0].isdigit() or text.startswith("1. "))
    return bool(item or FENCE.match(line) or HEADING.match(line) or text.startswith("|")
                or COMMENT.match(line))


class Converter:
    """HEADINGS: the sections, for the contents; TITLES: those and their parts, the
    names that italic text links to."""

    def __init__(self, folder, headings, titles):
        self.folder = folder
        self.headings = headings
        self.titles = titles

    # --- inline text

    def inline(self, text):
        kept = []

        def keep(markup):
            kept.append(markup)
            return f"\0{len(kept) - 1}\0"

        text = re.sub(r"`([^`]+)`", lambda m: keep(
            "<code>" + html.escape(m.group(1).replace("\n", " "), quote=False) + "</code>"),
            text)
        text = re.sub(r"\\([!-/:-@\[-`{-~])", lambda m: keep(html.escape(m.group(1))), text)
        text = html.escape(text, quote=False)
        text = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)",
                      lambda m: keep(self.image(m.group(1), html.unescape(m.group(2)))), text)
        text = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)",
                      lambda m: self.link(m.group(1), html.unescape(m.group(2))), text)
        text = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", text, flags=re.S)
        text = re.sub(r"\*([^*\s](?:[^*]*[^*\s])?)\*", lambda m: self.emphasis(m.group(1)),
                      text)
        return re.sub(r"\0(\d+)\0", lambda m: kept[int(m.group(1))], text)

    def emphasis(self, text):
        """Italic text that names a section of the page links to it."""
        markup = f"<em>{text}</em>"
        title = " ".join(html.unescape(text).split())
        if "<" not in text and "\0" not in text and title in self.titles:
            return f'<a href="#{slug(title)}">{markup}</a>'
        return markup

    def link(self, text, target):
        if re.match(r"^(https?:|mailto:|#)", target):
            return f'<a href="{html.escape(target)}">{text}</a>'
        return text

    def image(self, alt, source):
        if re.match(r"^https?:", source):
            raise ReadmeError(f"image {source}: only the source tree's images go into the page")
        path = self.folder / source
        kind = mimetypes.guess_type(path.name)[0]
        if not path.is_file() or not kind or not kind.startswith("image/"):
            raise ReadmeError(f"image {source}: no image file {path}")
        data = base64.b64encode(path.read_bytes()).decode("ascii")
        return f'<img src="data:{kind};base64,{data}" alt="{html.escape(alt)}">'

    # --- blocks

    def blocks(self, lines):
        out = []
        at = 0
        while at < len(lines):
            line = lines[at]
            if not line.strip() or COMMENT.match(line):
                at += 1
            elif FENCE.match(line):
                at = self.code(lines, at, out)
            elif HEADING.match(line):
                level, title = HEADING.match(line).groups()
                level = len(level)
                if level == 1:
                    out.append(f"<h1>{self.inline(title)}</h1>")
                else:
                    out.append(f'<h{level} id="{slug(title)}">{self.inline(title)}</h{level}>')
                at += 1
            elif line.startswith("|"):
                at = self.table(lines, at, out)
            elif ITEM.match(line):
                at = self.list(lines, at, out)
            else:
                end = at + 1
                while end < len(lines) and lines[end].strip() and not starts_block(lines[end]):
                    end += 1
                text = "\n".join(each.strip() for each in lines[at:end])
                out.append(f"<p>{self.inline(text)}</p>")
                at = end
        return out

    def code(self, lines, at, out):
        margin = len(FENCE.match(lines[at]).group(1))
        end = at + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        if end == len(lines):
            raise ReadmeError(f"line {at + 1}: a code block that is not closed")
        body = "\n".join(line[min(margin, indent(line)):] for line in lines[at + 1:end])
        out.append(f"<pre><code>{html.escape(body, quote=False)}</code></pre>")
        return end + 1

    def table(self, lines, at, out):
        rows = []
        while at < len(lines) and lines[at].startswith("|"):
            row = re.sub(r"^\||(?<!\\)\|$", "", lines[at].strip())
            rows.append([cell.strip() for cell in re.split(r"(?<!\\)\|", row)])
            at += 1
        if len(rows) < 2 or not all(re.fullmatch(r":?-+:?", cell) for cell in rows[1]):
            raise ReadmeError(f"line {at - len(rows) + 1}: a table without its line of dashes")
        out.append("<table>")
        out.append("<tr>" + "".join(f"<th>{self.inline(c)}</th>" for c in rows[0]) + "</tr>")
        for row in rows[2:]:
            out.append("<tr>" + "".join(f"<td>{self.inline(c)}</td>" for c in row) + "</tr>")
        out.append("</table>")
        return at

    def list(self, lines, at, out):
        numbered = lines[at][0].isdigit()
        tag = "ol" if numbered else "ul"
        out.append(f"<{tag}>")
        while at < len(lines) and ITEM.match(lines[at]) and lines[at][0].isdigit() == numbered:
            width = ITEM.match(lines[at]).end()
            item = [lines[at][width:]]
            at += 1
            while at < len(lines):
                line = lines[at]
                if not line.strip():
                    following = next((each for each in lines[at:] if each.strip()), "")
                    if indent(following) < width:
                        break
                    item.append("")
                elif indent(line) >= width:
                    item.append(line[width:])
                elif item[-1].strip() and not ITEM.match(line) and not starts_block(line):
                    item.append(line.strip())
                else:
                    break
                at += 1
            inner = self.blocks(item)
            if len(inner) == 1 and inner[0].startswith("<p>"):
                inner = [inner[0][3:-4]]
            out.append("<li>" + "\n".join(inner) + "</li>")
            while at < len(lines) and not lines[at].strip():
                following = next((each for each in lines[at:] if each.strip()), "")
                if not ITEM.match(following):
                    break
                at += 1
        out.append(f"</{tag}>")
        return at

    # --- the page

    def page(self, text, title):
        lines = text.splitlines()
        body = self.blocks(lines)
        contents = [f'<li><a href="#{slug(h)}">{self.inline(h)}</a></li>'
                    for h in self.headings]
        if contents:
            first = next(i for i, each in enumerate(body) if each.startswith("<h2"))
            body[first:first] = ["<nav><strong>Contents</strong>", "<ul>", *contents, "</ul>",
                                 "</nav>"]
        return "\n".join([
            "<!DOCTYPE html>",
            '<html lang="en">',
            "<head>",
            '<meta charset="utf-8">',
            '<meta name="viewport" content="width=device-width, initial-scale=1">',
            f"<title>{html.escape(title)}</title>",
            f"<style>{STYLE}</style>",
            "</head>",
            "<body>",
            *body,
            "</body>",
            "</html>",
            "",
        ])


def convert(text, folder, title):
    """The page for Markdown TEXT, whose images are found from FOLDER."""
    headings = []
    titles = []
    code = False
    for line in text.splitlines():
        code = code != bool(FENCE.match(line))
        heading = HEADING.match(line)
        if not code and heading and heading.group(1) != "#":
            titles.append(heading.group(2))
            if heading.group(1) == "##":
                headings.append(heading.group(2))
    return Converter(Path(folder), headings, titles).page(text, title)


def main():
    parser = argparse.ArgumentParser(description="Turns README.md into one HTML page.")
    parser.add_argument("readme", type=Path)
    parser.add_argument("output", type=Path)
    parser.add_argument("--title", default="Tolvane manual")
    arguments = parser.parse_args()
    try:
        page = convert(arguments.readme.read_text(encoding="utf-8"),
                       arguments.readme.parent, arguments.title)
    except (ReadmeError, OSError) as error:
        sys.exit(f"{parser.prog}: {arguments.readme}: {error}")
    arguments.output.write_text(page, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
