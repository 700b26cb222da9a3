#!/usr/bin/env python3
"""Makes the packages' manuals from the Markdown of docs/: one self-contained HTML
page for the Windows packages, or the sections of a manual page as a help2man
include file. The source holds both platforms side by side; each manual takes its
own platform's parts:

- a line "<!-- Linux only -->" or "<!-- Windows only -->" keeps the next block (a
  paragraph, list, table or code block) to that platform; before a heading, the
  heading's whole section;
- a table column whose heading is "Linux" or "Windows", or starts with it and a
  colon, belongs to that platform.

Knows the Markdown that docs/ uses: headings, paragraphs, bullet and numbered lists
(with paragraphs and code blocks inside), tables, fenced code blocks, inline code,
bold, italic, links and images. Images go into the HTML page and stay out of the
manual page. A link to another file must be named with --link, as the package holds
it; italic text that names a section links to it, and one that names a section the
platform leaves out is refused.

    make_manual.py html docs/manual.md "Tolvane manual.html" --title "Tolvane 1.2.3 manual" \\
        --link protocol.md="Tolvane protocol.html"
    make_manual.py man docs/manual.md tolvane-manual.h2m --sections "The window|Settings" \\
        --link protocol.md=/usr/share/doc/tolvane/docs/protocol.md.gz
    make_manual.py sections docs/manual.md -    # the Windows page's, a line each on standard output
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
table { border-collapse: collapse; margin: 1em 0; max-width: 100%; }
th, td { border: 1px solid #ccc; padding: .3em .5em; text-align: left; vertical-align: top;
         overflow-wrap: anywhere; }
th { background: #f2f2f2; }
img { max-width: 100%; }
nav ul { columns: 2; }
"""

PLATFORMS = {"Linux": "linux", "Windows": "windows"}
COLUMN = re.compile(r"^(Linux|Windows)(:|$)")
FENCE = re.compile(r"^( *)```")
HEADING = re.compile(r"^(#{1,6}) +(.*?) *#* *$")
ITEM = re.compile(r"^(?:- |\d+\. )")
COMMENT = re.compile(r"^ *<!--.*--> *$")
MARKER = re.compile(r"^<!-- (Linux|Windows) only -->$")
LINK = re.compile(r"(!?)\[([^\]]*)\]\(([^)\s]+)\)")


class ManualError(Exception):
    pass


def slug(title):
    """The anchor of a heading, as the forges make it."""
    text = re.sub(r"[^\w\- ]", "", title.lower())
    return text.replace(" ", "-")


def indent(line):
    return len(line) - len(line.lstrip(" "))


def cells(row):
    row = re.sub(r"^\||(?<!\\)\|$", "", row.strip())
    return [cell.strip() for cell in re.split(r"(?<!\\)\|", row)]


def titles_of(lines):
    """The headings below the page's title, in order, with their levels."""
    found = []
    code = False
    for line in lines:
        code = code != bool(FENCE.match(line))
        heading = HEADING.match(line)
        if not code and heading and heading.group(1) != "#":
            found.append((len(heading.group(1)), heading.group(2)))
    return found


# --- one platform's text


def block_end(lines, at):
    """Where the block that starts at AT ends: its section, for a heading."""
    heading = HEADING.match(lines[at])
    if heading:
        level = len(heading.group(1))
        end = at + 1
        code = False
        while end < len(lines):
            code = code != bool(FENCE.match(lines[end]))
            other = HEADING.match(lines[end])
            if not code and other and len(other.group(1)) <= level:
                break
            end += 1
        return end
    if FENCE.match(lines[at]):
        end = at + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        return end + 1
    end = at
    while end < len(lines) and lines[end].strip():
        end += 1
    return end


def table_for(rows, platform):
    heads = cells(rows[0])
    kept = [i for i, head in enumerate(heads)
            if not COLUMN.match(head) or PLATFORMS[COLUMN.match(head).group(1)] == platform]
    if len(kept) == len(heads):
        return rows
    return ["| " + " | ".join(cells(row)[i] for i in kept) + " |" for row in rows]


def for_platform(text, platform):
    """TEXT as PLATFORM's manual has it: the other platform's parts left out."""
    lines = text.splitlines()
    out = []
    at = 0
    code = False
    while at < len(lines):
        line = lines[at]
        if code or FENCE.match(line):
            code = code != bool(FENCE.match(line))
            out.append(line)
            at += 1
            continue
        marker = MARKER.match(line)
        if marker:
            start = at + 1
            while start < len(lines) and not lines[start].strip():
                start += 1
            if start == len(lines):
                raise ManualError(f"line {at + 1}: a marker with nothing after it")
            if PLATFORMS[marker.group(1)] == platform:
                at = start
            else:
                at = block_end(lines, start)
            continue
        if line.startswith("|"):
            end = at
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            out.extend(table_for(lines[at:end], platform))
            at = end
            continue
        out.append(line)
        at += 1
    return out


# What ends a paragraph without a blank line; of numbered items only a first one, so
# that a wrapped line that starts with a number stays in its paragraph.
def starts_block(line):
    text = line.lstrip(" ")
    item = ITEM.match(text) and (not text[0].isdigit() or text.startswith("1. "))
    return bool(item or FENCE.match(line) or HEADING.match(line) or text.startswith("|")
                or COMMENT.match(line))


class Source:
    """One platform's text of a page, with what its links and italics may name: LINKS
    maps a file to what the package calls it; TITLES are the sections of this
    platform's page, ALL_TITLES those of every platform's."""

    def __init__(self, text, folder, platform, links):
        self.folder = Path(folder)
        self.links = links
        self.platform = platform
        self.lines = for_platform(text, platform)
        self.titles = {title for _, title in titles_of(self.lines)}
        self.all_titles = {title for _, title in titles_of(text.splitlines())}

    def section_named(self, text):
        """The title that italic TEXT names, if it names one of this platform's."""
        title = " ".join(text.split())
        if title in self.titles:
            return title
        if title in self.all_titles:
            raise ManualError(f"*{title}* names a section that the {self.platform} "
                              "manual leaves out")
        return None

    def target(self, target):
        """What the package calls the file that a link names, or None for a web page."""
        if re.match(r"^(https?:|mailto:)", target):
            return None
        if target not in self.links:
            raise ManualError(f"link {target}: not in the package (name it with --link)")
        return self.links[target]


# --- inline marks, the same for both forms


class Writer:
    """Turns inline Markdown into a form's markup through the form's hooks."""

    def __init__(self, source):
        self.source = source

    def inline(self, text):
        kept = []

        def keep(markup):
            kept.append(markup)
            return f"\0{len(kept) - 1}\0"

        text = re.sub(r"`([^`]+)`", lambda m: keep(self.code_span(m.group(1).replace("\n", " "))),
                      text)
        text = re.sub(r"\\([!-/:-@\[-`{-~])", lambda m: keep(self.literal(m.group(1))), text)
        text = self.literal(text)
        text = LINK.sub(lambda m: keep(self.image(m.group(2), self.unliteral(m.group(3))))
                        if m.group(1) else self.link(m.group(2), self.unliteral(m.group(3))),
                        text)
        text = re.sub(r"\*\*(.+?)\*\*", lambda m: self.strong(m.group(1)), text, flags=re.S)
        text = re.sub(r"\*([^*\s](?:[^*]*[^*\s])?)\*", lambda m: self.emphasis(m.group(1)),
                      text)
        return self.finish(re.sub(r"\0(\d+)\0", lambda m: kept[int(m.group(1))], text))

    def finish(self, text):
        return text


# --- HTML


class Html(Writer):
    def code_span(self, text):
        return "<code>" + html.escape(text, quote=False) + "</code>"

    def literal(self, text):
        return html.escape(text, quote=False)

    def unliteral(self, text):
        return html.unescape(text)

    def strong(self, text):
        return f"<strong>{text}</strong>"

    def emphasis(self, text):
        markup = f"<em>{text}</em>"
        if "<" in text or "\0" in text:
            return markup
        title = self.source.section_named(html.unescape(text))
        return f'<a href="#{slug(title)}">{markup}</a>' if title else markup

    def link(self, text, target):
        if target.startswith("#"):
            return f'<a href="{html.escape(target)}">{text}</a>'
        named = self.source.target(target)
        href = target if named is None else named.replace(" ", "%20")
        return f'<a href="{html.escape(href)}">{text}</a>'

    def image(self, alt, source):
        if re.match(r"^https?:", source):
            raise ManualError(f"image {source}: only the source tree's images go into the page")
        path = self.source.folder / source
        kind = mimetypes.guess_type(path.name)[0]
        if not path.is_file() or not kind or not kind.startswith("image/"):
            raise ManualError(f"image {source}: no image file {path}")
        data = base64.b64encode(path.read_bytes()).decode("ascii")
        return f'<img src="data:{kind};base64,{data}" alt="{html.escape(alt)}">'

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
            raise ManualError(f"a code block that is not closed: {lines[at].strip()}")
        body = "\n".join(line[min(margin, indent(line)):] for line in lines[at + 1:end])
        out.append(f"<pre><code>{html.escape(body, quote=False)}</code></pre>")
        return end + 1

    def table(self, lines, at, out):
        rows = []
        while at < len(lines) and lines[at].startswith("|"):
            rows.append(cells(lines[at]))
            at += 1
        if len(rows) < 2 or not all(re.fullmatch(r":?-+:?", cell) for cell in rows[1]):
            raise ManualError(f"a table without its line of dashes: {' | '.join(rows[0])}")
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

    def page(self, title):
        body = self.blocks(self.source.lines)
        contents = [f'<li><a href="#{slug(h)}">{self.inline(h)}</a></li>'
                    for level, h in titles_of(self.source.lines) if level == 2]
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


# --- roff for help2man


def escaped(text):
    """Backslashes, and the ellipsis as three dots, which every locale's terminal shows."""
    return text.replace("\\", "\\e").replace("…", "...")


def line_start(text):
    """The characters roff takes as commands at the start of a line."""
    return "\\&" + text if text[:1] in (".", "'") else text


# The installed programs are on the PATH.
def command_text(text):
    return escaped(text).replace("build/bin/", "").replace("-", "\\-")


class Roff(Writer):
    def code_span(self, text):
        return "\\fB" + command_text(text) + "\\fR"

    def literal(self, text):
        return escaped(text)

    def unliteral(self, text):
        return text.replace("\\e", "\\")

    def strong(self, text):
        return f"\\fB{text}\\fR"

    def finish(self, text):
        return line_start(text)

    def image(self, alt, source):
        return ""

    def emphasis(self, text):
        if "\0" not in text:
            self.source.section_named(text)
        return f"\\fI{text}\\fR"

    def link(self, text, target):
        if target.startswith("#"):
            return text
        named = self.source.target(target)
        return text if named is None else f"{text} (\\fB{command_text(named)}\\fR)"

    def paragraph(self, lines):
        return [self.inline(" ".join(each.strip() for each in lines))]

    def blocks(self, lines, out):
        at = 0
        while at < len(lines):
            line = lines[at]
            if not line.strip() or COMMENT.match(line):
                at += 1
            elif FENCE.match(line):
                margin = len(FENCE.match(line).group(1))
                end = at + 1
                while end < len(lines) and not FENCE.match(lines[end]):
                    end += 1
                out += [".PP", ".RS 4", ".nf"]
                out += [line_start(command_text(each[min(margin, indent(each)):]))
                        for each in lines[at + 1:end]]
                out += [".fi", ".RE"]
                at = end + 1
            elif HEADING.match(line):
                out += [".SS " + self.inline(HEADING.match(line).group(2))]
                at += 1
            elif line.startswith("|"):
                rows = []
                while at < len(lines) and lines[at].startswith("|"):
                    rows.append(cells(lines[at]))
                    at += 1
                # Each row a tagged paragraph: the first cell its tag, the second its
                # text, each further one after its column's heading.
                for row in rows[2:]:
                    out += [".TP", self.inline(row[0]), self.inline(row[1])]
                    for heading, cell in zip(rows[0][2:], row[2:]):
                        out += [".br", self.inline(f"*{heading}:* {cell}")]
            elif ITEM.match(line):
                width = ITEM.match(line).end()
                mark = "\\(bu 2" if line.startswith("- ") else line[:width - 1] + " 4"
                end = at + 1
                while end < len(lines) and lines[end].strip() and not ITEM.match(lines[end]):
                    end += 1
                out += [f".IP {mark}"] + self.paragraph([line[width:]] + lines[at + 1:end])
                at = end
            elif LINK.fullmatch(line.strip()) and line.strip().startswith("!"):
                at += 1
            else:
                end = at + 1
                while end < len(lines) and lines[end].strip() and not starts_block(lines[end]):
                    end += 1
                out += [".PP"] + self.paragraph(lines[at:end])
                at = end

    def sections(self, names):
        """The sections named, in that order, each as help2man's [SECTION]."""
        lines = self.source.lines
        starts = {HEADING.match(line).group(2): at for at, line in enumerate(lines)
                  if re.match(r"^## ", line)}
        out = []
        for name in names:
            if name not in starts:
                raise ManualError(f'no section "{name}" for the manual page')
            start = starts[name] + 1
            end = block_end(lines, starts[name])
            out.append(f"[{name.upper()}]")
            self.blocks(lines[start:end], out)
        return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Makes a manual from the Markdown of docs/.")
    parser.add_argument("form", choices=("html", "man", "sections"))
    parser.add_argument("source", type=Path)
    parser.add_argument("output", help="a file, or - for standard output")
    parser.add_argument("--title", default="Tolvane manual", help="the HTML page's title")
    parser.add_argument("--sections", help="the manual page's sections, A|B|...")
    parser.add_argument("--link", action="append", default=[], metavar="FILE=NAME",
                        help="a file that a link names, as the package calls it")
    arguments = parser.parse_args()
    links = dict(each.split("=", 1) for each in arguments.link)
    try:
        text = arguments.source.read_text(encoding="utf-8")
        if arguments.form == "html":
            page = Html(Source(text, arguments.source.parent, "windows", links)).page(
                arguments.title)
        elif arguments.form == "sections":
            page = "".join(f"{title}\n" for level, title in
                           titles_of(Source(text, arguments.source.parent, "windows", links).lines)
                           if level == 2)
        else:
            if not arguments.sections:
                parser.error("a manual page needs --sections")
            page = Roff(Source(text, arguments.source.parent, "linux", links)).sections(
                arguments.sections.split("|"))
    except (ManualError, OSError) as error:
        sys.exit(f"{parser.prog}: {arguments.source}: {error}")
    if arguments.output == "-":
        sys.stdout.write(page)
    else:
        Path(arguments.output).write_text(page, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
