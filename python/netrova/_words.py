"""The library's reasons name the command line's options where a person
would reach for them; a Python caller reaches for the keyword arguments."""

from __future__ import annotations

# The command line's words, and this package's for the same thing.
_OPTIONS = (
    ("pick one with --at ADDRESS", "pick one with at=ADDRESS"),
    ("; --no-check sends without the check", "; check=False sends without the check"),
    ("the raw socket is not to be used (--no-raw)", "the raw socket is not to be used (no_raw=True)"),
    ("give one with --scratch ADDRESS", "give one with scratch=ADDRESS"),
)


def reason(words: str) -> str:
    """``words`` with the options named as this package's arguments."""
    for command_line, python in _OPTIONS:
        words = words.replace(command_line, python)
    return words
