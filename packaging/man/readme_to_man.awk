# Turns the named sections of README.md into a help2man include file, in the order
# named, so that the manual page says what the README says: "## Title" or a part's
# "### Title" opens the page's section [TITLE]; paragraphs, lists, tables and code
# blocks become roff.
#   awk -v sections='The window|Settings' -f readme_to_man.awk README.md
# A paragraph, table or code block after a line "<!-- not in tolvane(1) -->" stays
# out of the page.

BEGIN {
    count = split(sections, names, "|")
    for (i = 1; i <= count; ++i) {
        wanted[names[i]] = 1
    }
}

function emit(line) {
    page[title] = page[title] line "\n"
}

# Backslashes, and the ellipsis as three dots, which every locale's terminal shows;
# lineStart: the characters roff takes as commands at the start of a line.
function escaped(text) {
    gsub(/\\/, "\\e", text)
    gsub(/…/, "...", text)
    return text
}

function lineStart(text) {
    return text ~ /^[.']/ ? "\\&" text : text
}

# `code` in bold, with minus signs that copy as such; **bold**; *italic*; links as their text.
function inline(text, out, span) {
    text = escaped(text)
    out = ""
    while (match(text, /`[^`]*`/)) {
        span = substr(text, RSTART + 1, RLENGTH - 2)
        gsub(/-/, "\\-", span)
        gsub(/build\/bin\//, "", span)
        out = out substr(text, 1, RSTART - 1) "\\fB" span "\\fR"
        text = substr(text, RSTART + RLENGTH)
    }
    text = out text
    while (match(text, /\*\*[^*]+\*\*/)) {
        text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 2, RLENGTH - 4) "\\fR" \
            substr(text, RSTART + RLENGTH)
    }
    while (match(text, /\*[^*]+\*/)) {
        text = substr(text, 1, RSTART - 1) "\\fI" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" \
            substr(text, RSTART + RLENGTH)
    }
    while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        span = substr(text, RSTART + 1, RLENGTH - 2)
        sub(/\]\(.*/, "", span)
        text = substr(text, 1, RSTART - 1) span substr(text, RSTART + RLENGTH)
    }
    return lineStart(text)
}

function cells(row, parts, count, i) {
    sub(/^\| */, "", row)
    sub(/ *\| *$/, "", row)
    count = split(row, parts, / *\| */)
    for (i = 1; i <= count; ++i) {
        cell[i] = parts[i]
    }
    return count
}

# Each row of a table is a tagged paragraph: the first cell as its tag, the second as
# its text, each further one after its column's heading.
function tableRow(row, count, i) {
    count = cells(row)
    if (tableLine == 1) {
        for (i = 1; i <= count; ++i) {
            heading[i] = cell[i]
        }
        return
    }
    if (tableLine == 2) {
        return
    }
    emit(".TP")
    emit(inline(cell[1]))
    emit(inline(cell[2]))
    for (i = 3; i <= count; ++i) {
        emit(".br")
        emit(inline("*" heading[i] ":* " cell[i]))
    }
}

/^###? / {
    title = $0
    sub(/^#+ /, "", title)
    inside = title in wanted
    if (inside) {
        page[title] = "[" toupper(title) "]\n"
    }
    paragraph = 0
    next
}

!inside { next }

!code && /^<!-- not in tolvane\(1\) -->$/ { skipping = 1; next }

skipping && /^```/ {
    skippedCode = !skippedCode
    skipping = skippedCode
    next
}

skippedCode { next }

/^```/ {
    if (code) {
        emit(".fi")
        emit(".RE")
    } else {
        emit(".PP")
        emit(".RS 4")
        emit(".nf")
    }
    code = !code
    next
}

# The installed programs are on the PATH.
code {
    line = escaped($0)
    gsub(/build\/bin\//, "", line)
    gsub(/-/, "\\-", line)
    emit(lineStart(line))
    next
}

/^ *$/ {
    skipping = 0
    paragraph = 0
    tableLine = 0
    next
}

skipping { next }

/^\|/ {
    ++tableLine
    tableRow($0)
    next
}

/^- / {
    emit(".IP \\(bu 2")
    emit(inline(substr($0, 3)))
    paragraph = 1
    next
}

{
    if (!paragraph) {
        emit(".PP")
        paragraph = 1
    }
    line = $0
    sub(/^ +/, "", line)
    emit(inline(line))
}

END {
    for (i = 1; i <= count; ++i) {
        if (!(names[i] in page)) {
            print "readme_to_man.awk: no section \"" names[i] "\"" > "/dev/stderr"
            exit 1
        }
        printf "%s", page[names[i]]
    }
}
