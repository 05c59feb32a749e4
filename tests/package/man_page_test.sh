#!/bin/sh
# The manual page's build step (packaging/make_man_page.cmake) on two
# stand-ins for netrova: one whose --version prints the version gets a page
# made from its --help; one without --version gets none, and a page left
# from an earlier build goes.
#
#   man_page_test.sh MAKE_MAN_PAGE_SCRIPT
set -eu
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "man_page_test: $*" >&2
  exit 1
}

# $1: what --version does ("prints" or "refuses").
stand_in() {
  cat >"$work/netrova" <<STUB
#!/bin/sh
case "\$1" in
  --help) printf 'Usage: netrova COMMAND [ARGS]\n\nCommands:\n  discover   list the trackers\n  probe ADDRESS   does ADDRESS answer\n' ;;
  --version) [ "$1" = prints ] || { echo "netrova: unknown command" >&2; exit 2; }; echo "netrova 9.8.7.6" ;;
  *) exit 2 ;;
esac
STUB
  chmod +x "$work/netrova"
}

make_page() {
  cmake -DNETROVA="$work/netrova" -DVERSION=9.8.7.6 -DHELP2MAN="$(command -v help2man)" \
    -DGZIP="$(command -v gzip)" -DOUTPUT="$work/man/netrova.1" -P "$script"
}

stand_in prints
make_page >"$work/made.log" || fail "the page was not made: $(cat "$work/made.log")"
[ -f "$work/man/netrova.1.gz" ] || fail "no netrova.1.gz"
shown="$(man -l "$work/man/netrova.1.gz")"
for text in "netrova - find trackers" discover probe "9.8.7.6"; do
  printf '%s\n' "$shown" | grep -q -- "$text" || fail "the page does not show \"$text\""
done

stand_in refuses
said="$(make_page)" || fail "a netrova without --version failed the build"
printf '%s\n' "$said" | grep -q "netrova.1 skipped" || fail "no word of the skipped page: $said"
[ ! -e "$work/man/netrova.1" ] && [ ! -e "$work/man/netrova.1.gz" ] || fail "the earlier page stayed"
echo "man_page_test: passed"
