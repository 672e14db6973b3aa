# Shared by the command-line test scripts (sourced): a scratch folder made the
# current directory and removed at the end, the pass, fail and skip counters,
# expect, run and check, and the closing line with the exit status.
#
# fail shows each file it is given: its first 2000 bytes, or when the array
# fail_dump names a command (fail_dump=(od -c)), the first 20 lines of that
# command's output.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
# expect NAME CONDITION-COMMAND...: passes when the command succeeds.
expect() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name" got.err; fi
}
# run ARGS...: the program in the variable that $tested names, standard
# output to got.out, errors to got.err, the status in $status; standard
# input from the file $stdin, or none.
run() {
  "${!tested}" "$@" >got.out 2>got.err <"${stdin:-/dev/null}"
  status=$?
}
# check NAME WANT_STATUS WANT_ERR ARGS...: run's status and the whole of
# standard error (a script that compares more has a check of its own).
check() {
  local name=$1 want_status=$2 want_err=$3
  shift 3
  run "$@"
  printf '%b' "$want_err" >want.err
  if [[ $status == "$want_status" ]] && cmp -s got.err want.err; then
    pass "$name"
  else
    echo "status $status, wanted $want_status"
    fail "$name" got.err want.err
  fi
}
# fail NAME FILE...: the failure, and the start of each file that exists.
fail() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  shift
  local f
  for f in "$@"; do
    [[ -e $f ]] || continue
    echo "--- $f"
    if [[ -v fail_dump ]]; then
      "${fail_dump[@]}" "$f" | head -n 20
    else
      head -c 2000 "$f"
      echo
    fi
  done
}
# check_sums SUMS WRITE HEADER FILE...: each file's SHA-256 against the file
# SUMS (sha256sum's lines, # comments), the same on every architecture; with
# WRITE set, the sums are written to WRITE instead, after HEADER's lines.
check_sums() {
  local sums=$1 write=$2 header=$3 f
  shift 3
  sha256sum "$@" >got.sums 2>&1
  if [[ -n $write ]]; then
    { printf '%s\n' "$header"; cat got.sums; } >"$write"
    skip "the checksums" "written to $write"
    return
  fi
  grep -v '^#' "$sums" >want.sums
  for f in "$@"; do
    grep -F "  $f" got.sums >got.sum
    if grep -qxFf got.sum want.sums; then
      pass "$f: the bytes of ${sums##*/}"
    else
      fail "$f: the bytes of ${sums##*/}" got.sum
    fi
  done
}
# skip NAME REASON: a test that cannot run here.
skip() { skipped=$((skipped + 1)); echo "skipped: $1 ($2)"; }
# The counts; the status is 0 only when nothing failed.
finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed == 0 ]]
}
