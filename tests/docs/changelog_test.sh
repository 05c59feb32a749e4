#!/bin/sh
# The Debian changelog made from NEWS.md: dpkg reads it, its newest entry is
# the project's version, it has an entry per release of NEWS.md; a NEWS.md
# without the project's version is refused instead of giving a changelog of
# another version.
#
#   changelog_test.sh SOURCE_DIR VERSION
set -eu
source="$1" version="$2"
make="$source/packaging/debian/make_changelog.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "changelog_test: $*" >&2
  exit 1
}
python3 "$make" "$source/NEWS.md" --package kestor-netrova --version "$version" \
  --maintainer "Kestor Netrova Maintainers <maintainers@kestor-netrova.invalid>" --output "$work/changelog"
newest="$(dpkg-parsechangelog -l "$work/changelog" -S Version)" || fail "dpkg cannot read the changelog"
[ "$newest" = "$version" ] || fail "the newest entry is $newest, not $version"
releases="$(grep -c '^## \[[0-9]' "$source/NEWS.md")"
entries="$(dpkg-parsechangelog -l "$work/changelog" --all -S Version | wc -l)"
[ "$entries" = "$releases" ] || fail "$entries entries for the $releases releases of NEWS.md"
sed "s/^## \[$version\]/## [0.0.0.1]/" "$source/NEWS.md" >"$work/NEWS.md"
if python3 "$make" "$work/NEWS.md" --package kestor-netrova --version "$version" --maintainer "a <b@c.invalid>" \
  --output "$work/other" 2>/dev/null; then
  fail "a NEWS.md without release $version gave a changelog"
fi
echo "changelog_test: $entries entries, the newest $version"
