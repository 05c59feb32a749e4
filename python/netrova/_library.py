"""Finding and loading the library that holds the configuration API."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from ctypes import POINTER, c_char_p, c_int, c_size_t, c_uint32, c_void_p
from pathlib import Path
from typing import Any, Callable, Dict, List, Mapping, Optional, Tuple

from ._records import (
    ApplyOptions,
    ApplyStepRecord,
    ApplySummaryRecord,
    DiscoverOptions,
    DoneCallback,
    ErrorRecord,
    OutcomeRecord,
    PlanRowRecord,
    ProbeOptions,
    ProbeReport,
    RowOutcomeRecord,
    SetOptions,
    TraceCallback,
    TrackerCallback,
    TrackerRecord,
)
from .errors import LibraryError

ENVIRONMENT_VARIABLE = "NETROVA_LIBRARY"
SONAME = "libkestor_netrova.so.5"
WINDOWS_NAME = "Kestor_Netrova_Config.dll"
# Where a build of the source tree leaves the library, from the root.
BUILD_TREE_PLACES = ("build/linux/bin", "build/linux/lib")

# restype, argtypes of every function of the API.
_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "netrova_version": (c_char_p, []),
    "netrova_status_name": (c_char_p, [c_int]),
    "netrova_error_text": (c_size_t, [POINTER(ErrorRecord), c_char_p, c_size_t]),
    "netrova_reach_name": (c_char_p, [c_int]),
    "netrova_result_name": (c_char_p, [c_int]),
    "netrova_row_result_name": (c_char_p, [c_int]),
    "netrova_discover": (
        c_int,
        [POINTER(DiscoverOptions), POINTER(TrackerRecord), c_size_t, POINTER(c_size_t), POINTER(ErrorRecord)],
    ),
    "netrova_discovery_start": (
        c_int,
        [POINTER(DiscoverOptions), TrackerCallback, DoneCallback, c_void_p, POINTER(c_void_p), POINTER(ErrorRecord)],
    ),
    "netrova_discovery_wait": (c_int, [c_void_p, c_int, POINTER(ErrorRecord)]),
    "netrova_discovery_cancel": (None, [c_void_p]),
    "netrova_discovery_free": (None, [c_void_p]),
    "netrova_probe": (c_int, [c_char_p, POINTER(ProbeOptions), POINTER(ProbeReport), POINTER(ErrorRecord)]),
    "netrova_probe_start": (
        c_int,
        [c_char_p, POINTER(ProbeOptions), DoneCallback, c_void_p, POINTER(c_void_p), POINTER(ErrorRecord)],
    ),
    "netrova_probe_wait": (c_int, [c_void_p, c_int, POINTER(ProbeReport), POINTER(ErrorRecord)]),
    "netrova_probe_cancel": (None, [c_void_p]),
    "netrova_probe_free": (None, [c_void_p]),
    "netrova_set_static": (
        c_int,
        [c_uint32, c_char_p, c_char_p, c_char_p, POINTER(SetOptions), POINTER(OutcomeRecord)],
    ),
    "netrova_set_dhcp": (c_int, [c_uint32, POINTER(SetOptions), POINTER(OutcomeRecord)]),
    "netrova_set_static_start": (
        c_int,
        [c_uint32, c_char_p, c_char_p, c_char_p, POINTER(SetOptions), DoneCallback, c_void_p, POINTER(c_void_p),
         POINTER(ErrorRecord)],
    ),
    "netrova_set_dhcp_start": (
        c_int,
        [c_uint32, POINTER(SetOptions), DoneCallback, c_void_p, POINTER(c_void_p), POINTER(ErrorRecord)],
    ),
    "netrova_set_wait": (c_int, [c_void_p, c_int, POINTER(OutcomeRecord)]),
    "netrova_set_cancel": (None, [c_void_p]),
    "netrova_set_free": (None, [c_void_p]),
    "netrova_set_trace": (c_int, [TraceCallback, c_void_p]),
    "netrova_apply": (
        c_int,
        [POINTER(PlanRowRecord), c_size_t, POINTER(ApplyOptions), POINTER(RowOutcomeRecord),
         POINTER(ApplyStepRecord), c_size_t, POINTER(ApplySummaryRecord)],
    ),
    "netrova_apply_start": (
        c_int,
        [POINTER(PlanRowRecord), c_size_t, POINTER(ApplyOptions), DoneCallback, c_void_p, POINTER(c_void_p),
         POINTER(ErrorRecord)],
    ),
    "netrova_apply_wait": (
        c_int,
        [c_void_p, c_int, POINTER(RowOutcomeRecord), POINTER(ApplyStepRecord), c_size_t,
         POINTER(ApplySummaryRecord)],
    ),
    "netrova_apply_stop": (None, [c_void_p]),
    "netrova_apply_cancel": (None, [c_void_p]),
    "netrova_apply_free": (None, [c_void_p]),
}


def candidates(
    explicit: Optional[str] = None,
    environ: Mapping[str, str] = os.environ,
    platform: str = sys.platform,
    source_root: Optional[Path] = None,
) -> List[str]:
    """Where the library is looked for, in order: a path the caller names
    (argument, then NETROVA_LIBRARY), which is then the only place; else the
    installed library by its soname, through the system's loader; else a build
    of the source tree this package sits in (only when it sits in one: an
    installed package has no build beside it)."""
    if explicit:
        return [explicit]
    if environ.get(ENVIRONMENT_VARIABLE):
        return [environ[ENVIRONMENT_VARIABLE]]
    if platform == "win32":
        return [WINDOWS_NAME]
    if source_root is None:
        root = Path(__file__).resolve().parent.parent.parent
        if not (root / "include" / "netrova_config.h").is_file():
            return [SONAME]
        source_root = root
    return [SONAME] + [str(source_root / place / SONAME) for place in BUILD_TREE_PLACES]


class Library:
    """One loaded library; its functions typed on first use."""

    def __init__(self, path: str) -> None:
        self.path = path
        self._handle = ctypes.CDLL(path)
        self._functions: Dict[str, Callable[..., Any]] = {}

    def has(self, name: str) -> bool:
        return hasattr(self._handle, name)

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if name not in _PROTOTYPES:
            raise AttributeError(name)
        function = self._functions.get(name)
        if function is None:
            try:
                function = getattr(self._handle, name)
            except AttributeError:
                raise LibraryError(f"the library {self.path} has no function {name}") from None
            function.restype, function.argtypes = _PROTOTYPES[name]  # type: ignore[union-attr]
            self._functions[name] = function
        return function


_lock = threading.Lock()
_loaded: Optional[Library] = None


def _fresh_lock_in_child() -> None:
    # A thread of the parent may have held the lock at the fork; the child has
    # only the forking thread, so it starts with a free one.
    global _lock
    _lock = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_fresh_lock_in_child)


def _load_first(path: Optional[str]) -> Library:
    tried = []
    for place in candidates(path):
        try:
            return Library(place)
        except OSError as failure:
            tried.append(f"{place} ({failure})")
    named = path or os.environ.get(ENVIRONMENT_VARIABLE)
    hint = (f"; {ENVIRONMENT_VARIABLE} or netrova.load() named it" if named else
            f"; set {ENVIRONMENT_VARIABLE} to the library's path, or call netrova.load(path)")
    raise LibraryError("cannot load the netrova library: tried " + ", ".join(tried) + hint)


def load(path: Optional[str] = None) -> Library:
    """Loads the library (see candidates) and makes it the one every call uses."""
    global _loaded
    with _lock:
        _loaded = _load_first(path)
        return _loaded


def library() -> Library:
    """The library in use, loaded on first need."""
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = _load_first(None)
        return _loaded
