#!/usr/bin/env python3
"""Section-3 manual pages of the configuration API, written from the comments
of include/netrova_config.h, so that the header stays the one source.

    make_man3.py HEADER --pages DIR [--gzip-pages DIR] [--version V] [--date D]
    make_man3.py HEADER --examples DIR

How the header is read:
- its first comment holds the rules that every call keeps; its paragraphs
  that begin "Status and results.", "Structs that grow.", "Long calls.",
  "Callbacks." and "The tracker port." fill DESCRIPTION, RETURN VALUE and
  THREAD SAFETY;
- a comment that begins "---- Title" opens a section of the header; the rest
  of that comment introduces it;
- a comment directly above a declaration (a function, a type, a macro)
  describes it;
- a comment paragraph that begins "Example:" is followed by an indented C
  fragment: the body of a function, or a whole file when it begins with
  #include. It goes to EXAMPLES, never to DESCRIPTION.

Pages: a long call's family (the blocking call, its _start, _wait, _cancel,
_stop and _free, all of one handle type) shares one page, named after the
first of them, with a ".so" page for each other name; every other function
has a page of its own; netrova_config(3) lists them all. Every page must have
an example: a page without one is written without EXAMPLES, with a warning,
and the test of the pages fails on it.

--examples writes each page's examples as a C file, for the test that
compiles them."""

import argparse
import gzip
import pathlib
import re
import sys

GENERAL_RULES = ("Status and results.", "Structs that grow.", "Long calls.", "Callbacks.", "The tracker port.")
HANDLE_SUFFIXES = ("_start", "_wait", "_cancel", "_stop", "_free")
EXAMPLE_INCLUDES = "#include <stddef.h>\n#include <stdint.h>\n#include <stdio.h>\n#include <string.h>\n#include \"netrova_config.h\"\n"

TOKEN = re.compile(
    r"(?P<comment>/\*.*?\*/)"
    r"|(?P<function>NETROVA_CONFIG_API\b[^;]*;)"
    r"|(?P<typedef>typedef\s+(?:enum|struct)\s+\w+\s*\{.*?\}\s*\w+\s*;|typedef\s+struct\s+\w+\s+\w+\s*;"
    r"|typedef\s+[^;{]*\(\s*\*\s*\w+\s*\)\s*\([^;]*\)\s*;)"
    r"|(?P<define>\#define[^\n]*(?:\\\n[^\n]*)*)"
    r"|(?P<blank>\n[ \t]*\n)",
    re.S,
)


class Item:
    """A declaration of the header with the comment above it."""

    def __init__(self, kind, name, text, comment, section):
        self.kind, self.name, self.text, self.comment, self.section = kind, name, text, comment, section


class Section:
    def __init__(self, title, intro):
        self.title, self.intro, self.items = title, intro, []


def comment_lines(comment):
    """The text of a block comment, one string per line, without the stars."""
    body = comment[2:-2]
    lines = []
    for line in body.split("\n"):
        line = re.sub(r"^\s*\* ?", "", line) if re.match(r"^\s*\*", line) else line.strip()
        lines.append(line.rstrip())
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def paragraphs(lines):
    """Paragraphs of comment lines: lists of lines, split at blank lines and
    where an Example's indented code begins or ends."""
    result, current = [], []
    for line in lines:
        if not line.strip():
            if current:
                result.append(current)
            current = []
            continue
        current.append(line)
    if current:
        result.append(current)
    return result


def split_examples(lines):
    """(lines without the examples, [example code])."""
    kept, examples, index = [], [], 0
    while index < len(lines):
        line = lines[index]
        if line.strip() == "Example:":
            index += 1
            code = []
            while index < len(lines) and (lines[index].startswith("  ") or not lines[index].strip()):
                code.append(lines[index])
                index += 1
            while code and not code[-1].strip():
                code.pop()
            if not code:
                raise SystemExit(f"make_man3: an Example: with no indented code after it")
            indent = min(len(c) - len(c.lstrip()) for c in code if c.strip())
            examples.append("\n".join(c[indent:] for c in code))
            continue
        kept.append(line)
        index += 1
    return kept, examples


def declared_name(kind, text):
    if kind == "function":
        return re.search(r"(\w+)\s*\(", text).group(1)
    if kind == "define":
        return re.match(r"#define\s+(\w+)", text).group(1)
    pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)", text)
    if pointer and not text.lstrip().startswith(("typedef enum", "typedef struct")):
        return pointer.group(1)
    return re.search(r"(\w+)\s*;\s*$", text).group(1)


def read_header(text):
    """(the general comment's lines, [Section]); declarations before the first
    section go to a section without a title."""
    rules = None
    sections = [Section("", [])]
    pending = None  # the comment directly above the next declaration
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        value = match.group(kind)
        if kind == "blank":
            pending = None
        elif kind == "comment":
            lines = comment_lines(value)
            if rules is None:
                rules = lines
            elif lines and lines[0].startswith("---- "):
                sections.append(Section(lines[0][5:].strip(), lines[1:]))
                pending = None
            else:
                pending = lines
        else:
            name = declared_name(kind, value)
            if kind == "define" and (name.startswith("KESTOR_") or name == "NETROVA_CONFIG_API"):
                pending = None
                continue
            sections[-1].items.append(Item(kind, name, value, pending or [], sections[-1]))
            pending = None
    if rules is None:
        raise SystemExit("make_man3: the header has no leading comment")
    return rules, sections


def rule(rules, title, keep_title=True):
    """The paragraph of the leading comment that begins with `title`, its lines."""
    for paragraph in paragraphs(rules):
        if paragraph[0].startswith(title):
            if keep_title:
                return paragraph
            return [paragraph[0][len(title):].lstrip()] + paragraph[1:]
    print(f'make_man3: warning: the header\'s leading comment has no paragraph "{title}"', file=sys.stderr)
    return []


def handle_types(section):
    return [i.name for i in section.items if i.kind == "typedef" and re.match(r"typedef\s+struct\s+\w+\s+\w+\s*;", i.text)]


class Page:
    def __init__(self, name, functions, section):
        self.name, self.functions, self.section = name, functions, section

    def summary(self):
        first = self.functions[0]
        if len(self.functions) == 1 and first.name.endswith("_name"):
            enum = re.search(r"\(\s*(?:const\s+)?(\w+)", first.text).group(1)
            return f"the word for each value of {enum}"
        sentence = re.split(r"\.(?:\s|$)", " ".join(split_examples(first.comment)[0]))[0]
        if len(sentence) > 70:  # a NAME line is short: its first clause
            sentence = re.split(r"[:;] ", sentence)[0]
        if self.section.title and (len(self.functions) > 1 or len(sentence) < 40):
            sentence = self.section.title
        return sentence[0].lower() + sentence[1:] if sentence[1:2].islower() else sentence


def pages_of(sections):
    pages = []
    for section in sections:
        functions = [i for i in section.items if i.kind == "function"]
        handles = handle_types(section)
        family = []
        for function in functions:
            takes_handle = any(re.search(rf"\b{h}\s*\*", function.text) for h in handles)
            starts_family = any(
                re.search(rf"\b{h}\s*\*", f.text) and f.name.startswith(function.name) and f is not function
                for f in functions
                for h in handles
            )
            if takes_handle or starts_family:
                family.append(function)
            else:
                pages.append(Page(function.name, [function], section))
        if family:
            pages.append(Page(family[0].name, family, section))
    order = {i.name: n for n, i in enumerate(i for s in sections for i in s.items)}
    pages.sort(key=lambda p: order[p.name])
    return pages


def types_used(page, sections):
    """Types and init macros of the header that the page's functions use, and
    the ones those use in turn, in the header's order."""
    defined = {i.name: i for s in sections for i in s.items if i.kind == "typedef"}
    macros = {i.name: i for s in sections for i in s.items if i.kind == "define"}
    wanted, queue = set(), [f.text for f in page.functions]
    # The status and the error are on every page's ERRORS instead.
    shown_apart = {"NetrovaStatus"} | ({"NetrovaError"} if "NetrovaError" not in [i.name for i in page.section.items] else set())
    while queue:
        for name in re.findall(r"\bNetrova\w+", queue.pop()):
            if name in defined and name not in wanted and name not in shown_apart:
                wanted.add(name)
                queue.append(defined[name].text)
    items = []
    for section in sections:
        for item in section.items:
            if item.kind == "typedef" and item.name in wanted:
                items.append(item)
            elif item.kind == "define" and item.name.endswith("_INIT"):
                struct = macros[item.name].text.split("{sizeof(")[-1].split(")")[0] if "sizeof(" in item.text else ""
                if struct in wanted:
                    items.append(item)
    return items


# ---- roff


def escape(text):
    return text.replace("\\", "\\e")


def inline(text):
    """Comment words in roff: `code` in italics, function names in bold."""
    text = escape(text)
    text = re.sub(r"`([^`]+)`", r"\\fI\1\\fR", text)
    text = re.sub(r"\b(netrova_\w+)\(\)", r"\\fB\1\\fR()", text)
    return text


def line_safe(text):
    return "\\&" + text if text.startswith((".", "'")) else text


def prose(lines):
    """Comment lines as roff paragraphs; "- " lines as a bullet list."""
    out = []
    for paragraph in paragraphs(lines):
        out.append(".PP")
        for line in paragraph:
            stripped = line.strip()
            if stripped.startswith("- "):
                out += [".IP \\(bu 2", line_safe(inline(stripped[2:]))]
            else:
                out.append(line_safe(inline(stripped)))
    return out


def code(text):
    out = [".PP", ".in +4n", ".EX"]
    out += [line_safe(escape(line)) for line in text.split("\n")]
    out += [".EE", ".in"]
    return out


def declaration(item):
    text = item.text.replace("NETROVA_CONFIG_API ", "")
    text = re.sub(r"[ \t]+\n", "\n", text)
    return re.sub(r"\n\s+", "\n    ", text) if item.kind == "function" else text


def synopsis_lines(page, sections, link):
    out = [".nf", "\\fB#include <netrova_config.h>\\fR", ".fi"]
    for item in types_used(page, sections):
        out += code(declaration(item))
    out += [".PP", ".nf"]
    for function in page.functions:
        out += ["\\fB" + line_safe(escape(line)) + "\\fR" for line in declaration(function).split("\n")]
    out += [".fi", ".PP", link]
    return out


def errors_lines(sections, status_enum):
    out = [".PP", "A call that cannot run returns one of these, and says why in its \\fBNetrovaError\\fR where it takes one:"]
    for value, comment in re.findall(r"(NETROVA_E_\w+)\s*=\s*\d+,?\s*/\*(.*?)\*/", status_enum.text, re.S):
        out += [".TP", f"\\fB{value}\\fR", inline(" ".join(comment.split()))]
    error = next(i for s in sections for i in s.items if i.name == "NetrovaError" and i.kind == "typedef")
    out += prose(error.comment)
    out += code(declaration(error))
    return out


def link_line():
    return (
        "Link with \\fB\\-lkestor_netrova\\fR on Linux, \\fB\\-lKestor_Netrova_Config\\fR on Windows "
        "(\\fBpkg\\-config \\-\\-libs kestor\\-netrova\\fR)."
    )


def thread_safety(rules, family):
    joined = " ".join(line.strip() for line in rules)
    threads = re.search(r"Every function may be called.*?\)\.", joined)
    if not threads:
        print('make_man3: warning: the header\'s leading comment does not say "Every function may be called ..."',
              file=sys.stderr)
    out = prose([threads.group(0)] if threads else [])
    out += prose(rule(rules, "Callbacks."))
    if family:
        out += prose(rule(rules, "The tracker port."))
    return out


def page_text(page, sections, rules, status_enum, version, date):
    names = [f.name for f in page.functions]
    returns_status = [f for f in page.functions if re.match(r"NETROVA_CONFIG_API\s+NetrovaStatus\b", f.text)]
    family = len(page.functions) > 1
    out = [
        f'.TH {page.name.upper()} 3 "{date}" "Kestor_Netrova {version}" "Kestor_Netrova Manual"',
        ".SH NAME",
        escape(", ".join(names)) + " \\- " + inline(page.summary()),
        ".SH SYNOPSIS",
    ]
    out += synopsis_lines(page, sections, link_line())

    out.append(".SH DESCRIPTION")
    intro, examples = split_examples(page.section.intro if family else [])
    out += prose(intro)
    for item in types_used(page, sections) + page.functions:
        text, found = split_examples(item.comment)
        examples += found
        if not text:
            continue
        label = f"\\fB{item.name}\\fR()" if item.kind == "function" else f"\\fB{item.name}\\fR"
        out += [".TP", label]
        out += prose(text)[1:]
    if family:
        out += [".SS Long calls"] + prose(rule(rules, "Long calls.", False))
        out += [".SS Structs that grow"] + prose(rule(rules, "Structs that grow.", False))

    out.append(".SH RETURN VALUE")
    if returns_status:
        out += prose(rule(rules, "Status and results."))
    for function in page.functions:
        kind = re.match(r"NETROVA_CONFIG_API\s+(.*?)\s*\b" + function.name, function.text).group(1)
        if kind == "void":
            out += [".PP", f"\\fB{function.name}\\fR() returns nothing."]
        elif kind == "const char*":
            out += [".PP", f"\\fB{function.name}\\fR() returns a constant, NUL-terminated text of the library, never null."]
        elif kind != "NetrovaStatus":
            sentences = re.split(r"(?<=\.)\s+", " ".join(split_examples(function.comment)[0]))
            said = [s for s in sentences if "returns" in s]
            out += [".PP", f"\\fB{function.name}\\fR(): " + inline(said[0] if said else kind)]

    out.append(".SH ERRORS")
    if returns_status:
        out += errors_lines(sections, status_enum)
    else:
        out += [".PP", "None: " + ("this function" if len(names) == 1 else "these functions") + " cannot fail."]

    out.append(".SH THREAD SAFETY")
    out += thread_safety(rules, family)

    if examples:
        out.append(".SH EXAMPLES")
        for example in examples:
            out += code(example)
    else:  # the build goes on; docs.man3_pages fails on the missing section
        print(f"make_man3: warning: {page.name}(3) has no Example: block in the header's comments", file=sys.stderr)

    others = [p for p in pages_of(sections) if p.name != page.name and p.section is page.section]
    see = ["netrova_config (3)"] + [f"{p.name} (3)" for p in others] + ["netrova (1)"]
    out += [".SH SEE ALSO", ",\n".join(f".BR {s}" for s in see)]
    return "\n".join(out) + "\n"


def overview_text(pages, sections, rules, status_enum, version, date):
    lead = paragraphs(rules)[0]
    rest = [p for p in paragraphs(rules)[1:] if not p[0].startswith(GENERAL_RULES)]
    body, examples = split_examples([line for p in rest for line in p + [""]])
    out = [
        f'.TH NETROVA_CONFIG 3 "{date}" "Kestor_Netrova {version}" "Kestor_Netrova Manual"',
        ".SH NAME",
        "netrova_config \\- the Kestor_Netrova configuration API",
        ".SH SYNOPSIS",
        ".nf",
        "\\fB#include <netrova_config.h>\\fR",
        ".fi",
        ".PP",
        link_line(),
        ".SH DESCRIPTION",
    ]
    out += prose(lead)
    out += prose(body)
    for title in GENERAL_RULES:
        if title in ("Status and results.", "Callbacks.", "The tracker port."):
            continue
        out += [".SS " + title.rstrip(".")] + prose(rule(rules, title, False))
    out += [".SS Functions"]
    for page in pages:
        names = ", ".join(f"\\fB{f.name}\\fR()" for f in page.functions)
        out += [".TP", names, f"{inline(page.summary())}: \\fB{page.name}\\fR(3)"]
    out += [".SH RETURN VALUE"] + prose(rule(rules, "Status and results."))
    out += [".SH ERRORS"] + errors_lines(sections, status_enum)
    out += [".SH THREAD SAFETY"] + thread_safety(rules, True)
    if examples:
        out.append(".SH EXAMPLES")
        for example in examples:
            out += code(example)
    else:
        print("make_man3: warning: netrova_config(3) has no Example: block in the header's leading comment",
              file=sys.stderr)
    out += [".SH SEE ALSO", ",\n".join(f".BR {p.name} (3)" for p in pages) + ",\n.BR netrova (1)"]
    return "\n".join(out) + "\n"


def all_pages(header_text, version, date):
    """{file name: text} of every page, the .so pages included."""
    rules, sections = read_header(header_text)
    status_enum = next(i for s in sections for i in s.items if i.name == "NetrovaStatus")
    pages = pages_of(sections)
    files = {"netrova_config.3": overview_text(pages, sections, rules, status_enum, version, date)}
    for page in pages:
        files[page.name + ".3"] = page_text(page, sections, rules, status_enum, version, date)
        for function in page.functions[1:]:
            files[function.name + ".3"] = f".so man3/{page.name}.3\n"
    return files


def examples_of(header_text):
    """{file stem: C source} of every example, each a file of its own."""
    rules, sections = read_header(header_text)
    found = {}
    blocks = [("netrova_config", split_examples(rules)[1])]
    for section in sections:
        blocks += [(section.items[0].name if section.items else "intro", split_examples(section.intro)[1])]
        blocks += [(item.name, split_examples(item.comment)[1]) for item in section.items]
    for name, examples in blocks:
        for number, example in enumerate(examples, 1):
            if example.lstrip().startswith("#include"):
                source = example + "\n"
            else:
                body = "\n".join("  " + line if line else "" for line in example.split("\n"))
                source = f"{EXAMPLE_INCLUDES}\nvoid example(void);\nvoid example(void) {{\n{body}\n}}\n"
            found[f"{name}_{number}"] = source
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("header", type=pathlib.Path)
    parser.add_argument("--pages", type=pathlib.Path, help="write the pages here")
    parser.add_argument("--gzip-pages", type=pathlib.Path, help="and compressed, for installing, here")
    parser.add_argument("--examples", type=pathlib.Path, help="write each example as a C file here")
    parser.add_argument("--version", default="")
    parser.add_argument("--date", default="")
    args = parser.parse_args()
    text = args.header.read_text(encoding="utf-8")
    if args.examples:
        args.examples.mkdir(parents=True, exist_ok=True)
        for stem, source in examples_of(text).items():
            (args.examples / f"{stem}.c").write_text(source, encoding="utf-8")
    if args.pages:
        files = all_pages(text, args.version, args.date)
        for folder in filter(None, (args.pages, args.gzip_pages)):
            folder.mkdir(parents=True, exist_ok=True)
            for old in list(folder.glob("*.3")) + list(folder.glob("*.3.gz")):
                old.unlink()
        for name, page in files.items():
            (args.pages / name).write_text(page, encoding="utf-8")
            if args.gzip_pages:
                # No name and no time in the gzip header: one header, one file.
                with open(args.gzip_pages / (name + ".gz"), "wb") as raw:
                    with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as packed:
                        packed.write(page.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
