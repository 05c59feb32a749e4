# Sourced by the command-line suites: one case's verdict.
#   verdict NAME STATUS [DETAIL...]
# STATUS 0 is passed; otherwise each DETAIL is printed under the name and
# the suite's `failures` count (0 unless the suite set it) grows.
: "${failures:=0}"

verdict() {
  local name="$1" ok="$2"
  shift 2
  if [ "$ok" = 0 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    printf '  %s\n' "$@"
    failures=$((failures + 1))
  fi
}
