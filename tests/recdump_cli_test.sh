#!/usr/bin/env bash
# Command-line tests of recdump: arguments passed over with their reasons, the
# exit statuses, the options, '-' and '--', standard input, and output that
# fails.
#
#   recdump_cli_test.sh RECDUMP
#
# REC2JOB_RUNNER runs the program through an emulator (qemu-user, or wine64
# for RECDUMP ending in .exe, which skips the tests that need a POSIX device).
set -uo pipefail

program=$(realpath "$1")
version=${RECDUMP_VERSION:-}
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
posix=1
[[ $program == *.exe ]] && posix=0
export WINEDEBUG=-all

# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

recdump() { "${runner[@]}" "$program" "$@"; }
# An emulator's first start may set itself up and say so: get that over with.
[[ ${#runner[@]} -gt 0 ]] && recdump --version >/dev/null 2>&1 </dev/null

# check NAME WANT_STATUS WANT_OUT_GREP WANT_ERR ARGS...: the status, a line
# that standard output must hold (empty: none wanted, and no output at all),
# and the whole of standard error.
check() {
  local name=$1 want_status=$2 want_line=$3 want_err=$4
  shift 4
  recdump "$@" >got.out 2>got.err </dev/null
  local status=$?
  tr -d '\r' <got.out >got.lf
  printf '%b' "$want_err" >want.err
  local out_ok=1
  if [[ -n $want_line ]]; then
    grep -qxF -- "$want_line" got.lf || out_ok=0
  else
    [[ -s got.out ]] && out_ok=0
  fi
  if [[ $status == "$want_status" && $out_ok == 1 ]] && cmp -s got.err want.err; then
    pass "$name"
  else
    echo "status $status, wanted $want_status; wanted the line: $want_line"
    fail "$name" got.out got.err want.err
  fi
}

printf 'SS 00010IS 00003\000\377\201LF IE FF DW XY IS 00002\022\253SS   -3 ' >A.DAT
mkdir DIR
usage="Usage: recdump [--json | --summary] [--] FILE...\nTry 'recdump --help' for more information.\n"
counts='A.DAT: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes'

check "one file, status 0" 0 "$counts; notes: unknown 1" "" A.DAT
check "a missing file: its reason, then the rest, status 1" 1 \
  "B.DAT: passed over by rec2job: No such file or directory" "" B.DAT A.DAT
grep -qxF "$counts; notes: unknown 1" got.lf && pass "the file after it is listed" ||
  fail "the file after it is listed" got.out
check "a directory is passed over" 1 "DIR: passed over by rec2job: Is a directory" "" DIR
if [[ $posix == 1 && -r /proc/self/mem ]]; then
  check "a read error is a note, status 1" 1 \
    '/proc/self/mem: 0 bytes, 0 records, 1 page, no bands; notes: read-error 1' "" /proc/self/mem
  check "a read error in JSON" 1 \
    '{"file":"/proc/self/mem","offset":0,"read_error":"Input/output error"}' "" --json /proc/self/mem
fi
check "--summary of many, one missing: status 1" 1 "run, 2 files and 1 passed over: 104 bytes, 18 records, 4 pages," "" \
  --summary A.DAT B.DAT A.DAT
check "--json: the skipped object" 1 '{"file":"B.DAT","skipped":"No such file or directory"}' "" \
  --json B.DAT
check "--json: the end object" 0 '{"file":"A.DAT","end":52,"records":9,"pages":2,"bands":2,"band_bytes":5}' "" \
  A.DAT --json
check "no argument: usage, status 2" 2 "" "$usage"
check "options alone are no file" 2 "" "$usage" --json
check "an unknown option" 2 "" "recdump: unrecognized option '--jsn'\n$usage" --jsn A.DAT
check "--json and --summary" 2 "" "recdump: --json and --summary exclude each other\n$usage" \
  --json --summary A.DAT
check "--help" 0 "Usage: recdump [--json | --summary] [--] FILE..." "" --help
check "--version" 0 "recdump $version" "" --version
if [[ $posix == 1 ]]; then
  check "'-' is a file name, standard input /dev/stdin" 1 "  standard input is /dev/stdin" "" -
else
  check "'-' is a file name" 1 "-: passed over by rec2job: No such file or directory" "" -
fi
cp A.DAT ./-
check "'-' names the file '-'" 0 "-: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1" "" -
cp A.DAT ./--json
check "after '--' an option is a file name" 0 "--json: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1" "" \
  -- --json

if [[ $posix == 1 ]]; then
  recdump --summary /dev/stdin <A.DAT >got.out 2>got.err
  status=$?
  grep -qxF "/dev/stdin: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes" got.out && [[ $status == 0 ]] &&
    pass "/dev/stdin from a file" || fail "/dev/stdin from a file" got.out got.err
  cat A.DAT | recdump /dev/stdin >got.out 2>got.err
  grep -qxF "/dev/stdin: not a regular file, its size unknown until the end" got.out &&
    grep -qxF "/dev/stdin: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1" got.out &&
    pass "/dev/stdin from a pipe" || fail "/dev/stdin from a pipe" got.out got.err
  recdump A.DAT >/dev/full 2>got.err
  status=$?
  printf 'recdump: cannot write the output: No space left on device\n' >want.err
  [[ $status == 1 ]] && cmp -s got.err want.err && pass "output on /dev/full: message, status 1" ||
    fail "output on /dev/full: message, status 1" got.err
  # A long listing fails part way: recdump stops reading there.
  for i in $(seq 2000); do printf 'LF '; done >LONG.DAT
  recdump --json LONG.DAT LONG.DAT >/dev/full 2>got.err
  status=$?
  [[ $status == 1 ]] && cmp -s got.err want.err && pass "a long output on /dev/full" ||
    fail "a long output on /dev/full" got.err
  # 2 GiB and 4 KiB of zero bytes, past any 32-bit signed offset, then one
  # band: all of it is read and counted.
  if truncate -s 2147487744 HUGE.DAT 2>/dev/null; then
    printf 'IS 00003abc' >>HUGE.DAT
    check "2 GiB + 4 KiB sparse input, then a band" 0 \
      "HUGE.DAT: 2147487755 bytes, 715829249 records, 1 page, 1 band of 3 bytes" "" --summary HUGE.DAT
    rm -f HUGE.DAT
  else
    skip "2 GiB + 4 KiB sparse input" "no sparse file"
  fi
fi

finish
