#!/bin/sh
# The Python package installed as a user would install it, in the sandbox LAN
# this runs in (trackers 70001, 70002 and 70003, a gateway at .1):
#  - pip install --no-build-isolation into a virtual environment made with
#    --system-site-packages, in the build tree (offline: the LAN has no way
#    out), then tests/python/must_show.py with the venv's python;
#  - python3-netrova_*.deb made by packaging/python/make-deb, clean for
#    lintian, depending on the library's package and holding none of its
#    files; both packages unpacked into a throwaway root, and must_show.py with the system's python3, the library
#    found by its soname.
#
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION PYTHON
set -eu
build="$1" source="$2" version="$3" python="$4"
[ -n "${NETROVA_LAN:-}" ] || { echo "install_test: run me inside a sandbox LAN" >&2; exit 2; }
fail() {
  echo "install_test: $*" >&2
  exit 1
}
here="$(cd "$(dirname "$0")" && pwd)"
work="$build/python-install"
rm -rf "$work"
mkdir -p "$work"
unset NETROVA_LIBRARY PYTHONPATH LD_LIBRARY_PATH
library="$(ls "$build"/bin/libkestor_netrova.so.*.*)"
# Without the configuration API in the library only the installs are checked
# (ctest: skipped, exit 77).
must_show() {
  if nm -D --defined-only "$library" | grep -qE ' netrova_discovery_start(@@NETROVA_5)?$'; then
    (cd "$work" && "$@" "$here/must_show.py" "$serial" "$free")
  else
    echo "install_test: $library has no netrova_discovery_start: must_show.py not run"
    skipped=1
  fi
}
skipped=0

# pip builds in the folder it is given: a copy keeps the source tree clean.
cp -r "$source/python" "$work/source"
rm -rf "$work/source/tests"
"$python" -m venv --system-site-packages "$work/venv"
# No index at all, and no look for a newer pip: whatever pip would fetch fails.
(cd "$work" && PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$work/venv/bin/pip" install --no-build-isolation ./source) \
  >"$work/pip.log" 2>&1 || {
  cat "$work/pip.log" >&2
  fail "pip install failed"
}
site="$("$work/venv/bin/python" -c 'import netrova, os; print(os.path.dirname(netrova.__file__))')"
case "$site" in "$work/venv/"*) ;; *) fail "the venv's netrova is $site" ;; esac
[ -f "$site/py.typed" ] || fail "pip installed no py.typed"
installed="$("$work/venv/bin/python" -c 'import importlib.metadata as m; print(m.version("netrova"))')"
[ "$installed" = "$version" ] || fail "pip installed netrova $installed, not $version"
license="$("$work/venv/bin/python" -c 'import importlib.metadata as m; print(m.metadata("netrova")["License"])')"
[ "$license" = MIT ] || fail "pip's netrova has the license \"$license\", not MIT (LICENSE)"
serial=70001 free=192.168.0.61
must_show env NETROVA_LIBRARY="$library" "$work/venv/bin/python" || fail "must_show with pip's netrova"

# The Debian packages: the library's from CPack, the Python one beside it.
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb="$("$source/packaging/python/make-deb" "$work/debs")"
[ "$(basename "$deb")" = "python3-netrova_${version}_all.deb" ] || fail "make-deb made $deb"
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  grep -v "running with root privileges" "$work/lintian.log" >&2
  fail "lintian reports the tags above"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
printf '%s\n' "$depends" | grep -q -F "kestor-netrova (= $version)" || fail "Depends is \"$depends\""
library_deb="$work/debs/kestor-netrova_${version}_amd64.deb"
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[ "$maintainer" = "$(dpkg-deb -f "$library_deb" Maintainer)" ] || fail "the Python package's maintainer is \"$maintainer\""
# Beside it: no file of one package is a file of the other.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }
shared="$(files "$library_deb" >"$work/library.files" && files "$deb" | comm -12 "$work/library.files" -)"
[ -z "$shared" ] || fail "both packages hold $shared"
root="$work/root"
dpkg-deb -x "$library_deb" "$root"
dpkg-deb -x "$deb" "$root"
zcat "$root/usr/share/doc/python3-netrova/changelog.gz" | grep -q -F -- " -- $maintainer  " ||
  fail "the Python package's changelog names another maintainer"
serial=70002 free=192.168.0.62
must_show env PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$root/usr/lib" /usr/bin/python3 ||
  fail "must_show with the packaged netrova"
[ "$skipped" = 0 ] || exit 77
echo "install_test: passed"
