#!/usr/bin/env python3
"""The Debian changelog of a package, made from NEWS.md: one entry per
release, newest first, from the one of VERSION down. The Unreleased part is
left out: it belongs to no version yet. An entry is dated by its release's
date in NEWS.md, so that one commit gives one changelog.

    make_changelog.py NEWS.md --package NAME --version VERSION --maintainer "NAME <MAIL>" --output FILE

Fails when NEWS.md has no release VERSION."""

import argparse
import datetime
import pathlib
import re
import sys
import textwrap

RELEASE = re.compile(r"^## \[(?P<version>[0-9][^\]]*)\] - (?P<date>\d{4}-\d{2}-\d{2})\s*$")


def releases(text):
    """[(version, date, [(category, item)])], in the file's order."""
    found, current, category, item = [], None, "", None
    for line in text.splitlines():
        if line.startswith("## "):
            match = RELEASE.match(line)
            current = (match.group("version"), match.group("date"), []) if match else None
            if current:
                found.append(current)
            category, item = "", None
        elif current is None:
            continue
        elif line.startswith("### "):
            category, item = line[4:].strip(), None
        elif line.startswith("- "):
            item = [line[2:].strip()]
            current[2].append((category, item))
        elif line.startswith("  ") and item is not None and line.strip():
            item.append(line.strip())
        elif not line.strip():
            item = None
    return [(version, date, [(c, " ".join(words)) for c, words in items]) for version, date, items in found]


def plain(text):
    """Markdown of an item as plain text: no backticks, links as their words."""
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    return text.replace("`", "")


def entry(package, version, date, items, maintainer):
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    for category, item in items:
        text = plain(f"{category}: {item}" if category else item)
        lines += textwrap.wrap(text, width=78, initial_indent="  * ", subsequent_indent="    ",
                               break_on_hyphens=False, break_long_words=False)
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    lines += ["", f" -- {maintainer}  {day.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("news", type=pathlib.Path)
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
    args = parser.parse_args()
    found = releases(args.news.read_text(encoding="utf-8"))
    versions = [version for version, _, _ in found]
    if args.version not in versions:
        print(f"make_changelog: {args.news} has no release {args.version} (it has: {', '.join(versions) or 'none'})",
              file=sys.stderr)
        return 1
    kept = found[versions.index(args.version):]
    empty = [version for version, _, items in kept if not items]
    if empty:
        print(f"make_changelog: the release {empty[0]} of {args.news} lists no change", file=sys.stderr)
        return 1
    text = "\n".join(entry(args.package, version, date, items, args.maintainer) for version, date, items in kept)
    args.output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
