#!/usr/bin/env bash
# Command-line tests of recdump: arguments passed over with their reasons, the
# exit statuses, the options, '-' and '--', standard input, and output that
# fails.
#
#   recdump_cli_test.sh RECDUMP
#
# REC2JOB_RUNNER runs the program through an emulator (qemu-user, or wine64
# for RECDUMP ending in .exe, which skips the tests that need a POSIX device,
# or node for the WebAssembly build, which skips those of pipes and FIFOs).
set -uo pipefail

program=$(realpath "$1")
version=${RECDUMP_VERSION:-}
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
posix=1
[[ $program == *.exe ]] && posix=0
# Under node the program reaches the process's descriptors through emscripten's
# file layer, which cannot tell a pipe from a terminal, nor read a pipe or a
# FIFO by name; emscripten's C library words some errors its own way.
own_fds=1
runner_name=${runner[0]:-}
[[ ${runner_name##*/} == node || ${runner_name##*/} == nodejs ]] && own_fds=0
# Where standard output looks like a terminal, the listing is in colour unless
# told otherwise.
plain=()
[[ $own_fds == 0 ]] && plain=(--color=never)
export WINEDEBUG=-all

sample=$(cd "$(dirname "$0")/../examples" && pwd)/sample.rec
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
synopsis="Usage: recdump [--json | --summary | --all] [--start OFFSET] [--stop OFFSET]"
usage="$synopsis\n               [--pages LIST] [--code CODE,...] [--notes] [--at PAGE:X,Y]\n               [--] FILE...\nTry 'recdump --help' for more information.\n"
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
  if [[ $own_fds == 1 ]]; then
    check "a read error in JSON" 1 \
      '{"file":"/proc/self/mem","offset":0,"read_error":"Input/output error"}' "" --json /proc/self/mem
  else
    skip "a read error in JSON" "emscripten's C library words EIO 'I/O error'"
  fi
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
check "--help" 0 "$synopsis" "" --help
check "a window by offsets, = or the next argument" 0 '    19  LF                                               0 -480       1' "" \
  --start=0x13 --stop 20 A.DAT
[[ $(grep -c '^ *[0-9]' got.lf) == 1 ]] && pass "only the window's record" || fail "only the window's record" got.out
check "--pages and --code in JSON" 0 '{"file":"A.DAT","offset":31,"code":"XY","x":0,"y":0,"page":2,"notes":["unknown"]}' "" \
  --json --pages 2- --code 'unknown,\x53S' A.DAT
[[ $(grep -c '"offset"' got.lf) == 2 ]] && pass "only the chosen records" || fail "only the chosen records" got.out
for bad in "--start=x:--start: 'x' is not an offset" "--stop=-1:--stop: '-1' is not an offset" \
  "--pages=3-2:--pages: '3-2' is not a list of pages such as 2-5,8,10-" \
  "--code=LFF:--code: 'LFF' is not a list of codes such as LF,SS,unknown" \
  "--at=1-1,1:--at: '1-1,1' is not a page and a dot such as 2:640,1200"; do
  check "${bad%%:*} is a usage error" 2 "" "recdump: ${bad#*:}\n$usage" "${bad%%:*}" A.DAT
done
# A.DAT's first band: 3 bytes at column 10 (a skip of 10), rows 78 to 85.
check "--at: the band that covers a dot" 0 \
  '     8  IS    "00003"      3      3      3  300 0        300 -240     1' "" --at 1:12,85 A.DAT
[[ $(grep -c '^ *[0-9]' got.lf) == 1 ]] && pass "--at: that band alone" || fail "--at: that band alone" got.out
check "--at: a dot no band covers" 0 "A.DAT: 52 bytes" "" --at 1:13,85 A.DAT
[[ $(grep -c '^ *[0-9]' got.lf) == 0 ]] && pass "--at: no band there" || fail "--at: no band there" got.out
check "--color=always: notes in colour" 0 $'\e[33m        note: "XY" is passed over: not a known code, and no operand is read\e[m' "" \
  --color=always A.DAT
NO_COLOR=1 recdump --color A.DAT | grep -q $'\e\\[' && pass "--color is always, NO_COLOR or not" ||
  fail "--color is always, NO_COLOR or not" got.out
if [[ $own_fds == 1 ]]; then
  recdump A.DAT | grep -q $'\e' && fail "no colour into a pipe" got.out || pass "no colour into a pipe"
else
  skip "no colour into a pipe" "node: a pipe is not told from a terminal"
fi
check "--color=sometimes is a usage error" 2 "" "recdump: --color: 'sometimes' is not auto, always or never\n$usage" \
  --color=sometimes A.DAT
check "--bytes: a band start's bytes" 0 '        bytes: 49 53 20 | 30 30 30 30 33 | 00 FF 81' "" --bytes A.DAT
check "an option without its value" 2 "" "recdump: option '--start' needs a value\n$usage" A.DAT --start
check "--version" 0 "recdump $version" "" --version
# The lines of the bundled sample's listing and summary, named by a long path,
# fit 80 columns.
for mode in --summary --json; do
  [[ $mode == --json ]] && mode=--
  recdump "${plain[@]}" $mode "$sample" "$sample" >got.out 2>got.err
  awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' got.out >long.out &&
    grep -qF "$sample: 69259 bytes" got.out &&
    pass "the sample's lines fit 80 columns ($mode)" ||
    fail "the sample's lines fit 80 columns ($mode)" long.out got.err
done
if [[ $posix == 1 ]]; then
  check "'-' is a file name, standard input /dev/stdin" 1 "  standard input is /dev/stdin" "" -
else
  check "'-' is a file name, standard input has none" 1 \
    "  standard input has no name here" "" -
  check "--help says standard input has no name" 0 \
    "has no name here, and rec2job cannot read it: save it to a file first." "" --help
fi
# A name shows the system's folder separator as it is, and a backslash that
# is no separator escaped, as any byte that could be taken for an escape.
mkdir -p sub
cp A.DAT sub/A.DAT
if [[ $posix == 1 ]]; then
  cp A.DAT 'back\slash.DAT'
  check "a backslash in a POSIX name is escaped" 0 \
    'back\x5Cslash.DAT: 52 bytes' "" 'back\slash.DAT'
else
  check "a Windows path shows its backslashes" 0 \
    'sub\A.DAT: 52 bytes' "" 'sub\A.DAT'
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
  if [[ $own_fds == 1 ]]; then
    cat A.DAT | recdump /dev/stdin >got.out 2>got.err
    grep -qxF "/dev/stdin: not a regular file, its size unknown until the end" got.out &&
      grep -qxF "/dev/stdin: 52 bytes, 9 records, 2 pages, 2 bands of 5 bytes; notes: unknown 1" got.out &&
      pass "/dev/stdin from a pipe" || fail "/dev/stdin from a pipe" got.out got.err
  else
    skip "/dev/stdin from a pipe" "node reads no pipe by name"
  fi
  printf 'recdump: cannot write the output: No space left on device\n' >want.err
  for args in A.DAT --help --version; do
    recdump $args >/dev/full 2>got.err
    status=$?
    [[ $status == 1 ]] && cmp -s got.err want.err && pass "$args on /dev/full: message, status 1" ||
      fail "$args on /dev/full: message, status 1" got.err
  done
  # A long listing fails part way: recdump stops reading there.
  for i in $(seq 2000); do printf 'LF '; done >LONG.DAT
  recdump --json LONG.DAT LONG.DAT >/dev/full 2>got.err
  status=$?
  [[ $status == 1 ]] && cmp -s got.err want.err && pass "a long output on /dev/full" ||
    fail "a long output on /dev/full" got.err
  if [[ $own_fds == 1 ]]; then
    # A FIFO fed a part at a time: each part is listed before the next arrives.
    mkfifo FIFO
    recdump FIFO >got.out 2>got.err &
    pid=$!
    exec 3>FIFO
    printf 'LF ' >&3
    # shown LINE: true once standard output holds LINE, waiting up to 20 s.
    shown() {
      local i
      for ((i = 0; i < 200; i++)); do
        grep -qxF -- "$1" got.out && return 0
        sleep 0.1
      done
      return 1
    }
    shown "         0  LF                                            0 -240      1" &&
      pass "a FIFO: the first record is listed while the FIFO stays open" ||
      fail "a FIFO: the first record is listed while the FIFO stays open" got.out got.err
    printf 'FF ' >&3
    shown "         3  FF                                            0 0         page 2" &&
      pass "a FIFO: and then the next" || fail "a FIFO: and then the next" got.out got.err
    exec 3>&-
    wait "$pid"
    status=$?
    grep -qxF "FIFO: 6 bytes, 2 records, 2 pages, no bands; notes: none" got.out && [[ $status == 0 ]] &&
      pass "a FIFO: its counts at its end" || fail "a FIFO: its counts at its end" got.out got.err
  else
    skip "a FIFO, a part at a time" "node reads no FIFO by name"
  fi
  # /proc files have the size 0 to the system: the heading does not say 0
  # bytes, and the counts give the bytes that were there.
  if [[ -r /proc/version ]]; then
    bytes=$(wc -c </proc/version)
    recdump /proc/version >got.out 2>got.err
    grep -qxF "/proc/version: its size given as 0, its bytes counted to the end" got.out &&
      grep -qE "^/proc/version: $bytes bytes, " got.out &&
      pass "a /proc file: its bytes counted" || fail "a /proc file: its bytes counted" got.out got.err
  fi
  # On a terminal the lines fit its width, from the system or else from
  # COLUMNS, and are in colour: the colour takes no room.
  if command -v script >/dev/null && script -qec true script.log >/dev/null 2>&1 </dev/null; then
    long=$(printf 'L%.0s' $(seq 90)).DAT
    cp A.DAT "$long"
    command=$(printf '%q ' "${runner[@]}" "$program" "$long")
    settings=("stty cols 100" "stty cols 0; export COLUMNS=60")
    if [[ $own_fds == 0 ]]; then
      skip "on a terminal: the system's width" "node: the terminal's size is not asked"
      settings=("${settings[@]:1}")
    fi
    for setting in "${settings[@]}"; do
      script -qec "$setting; unset NO_COLOR; $command" script.log </dev/null | tr -d '\r' >got.tty
      grep -q $'\e\\[33m' got.tty && pass "on a terminal: in colour, $setting" ||
        fail "on a terminal: in colour, $setting" got.tty
      sed $'s/\e\\[[0-9;]*m//g' got.tty >got.out
      width=${setting##*[ =]}
      [[ $width == 0 ]] && width=60
      awk -v w="$width" '$0 == L { next } length($0) > w { bad = 1 } length($0) > 80 { wide = 1 }
        END { exit bad || (w > 80) != wide }' L="$long:" got.out &&
        grep -qF "$long:" got.out &&
        pass "on a terminal: its width, $setting" || fail "on a terminal: its width, $setting" got.out
    done
    # The narrowest terminals: a listing of a file and of a pipe (its offsets
    # ten digits wide, its size unknown), with --bytes and --summary, fits 20
    # to 23 columns but for a lone name.
    cp "$sample" S.DAT
    wide=()
    for width in 20 21 22 23; do
      for args in "S.DAT" "--bytes S.DAT" "--summary S.DAT" "/dev/stdin" "--bytes /dev/stdin"; do
        pipe=
        if [[ $args == */dev/stdin ]]; then
          [[ $own_fds == 0 ]] && continue
          pipe="cat S.DAT |"
        fi
        # Under node the width comes from COLUMNS alone (the terminal's size is
        # not asked).
        size="stty cols $width"
        [[ $own_fds == 0 ]] && size="stty cols 0; export COLUMNS=$width"
        script -qec "$size; $pipe $(printf '%q ' "${runner[@]}" "$program") --color=never $args" \
          script.log </dev/null | tr -d '\r' >got.out
        n=$(awk -v w="$width" 'length($0) > w && $0 !~ /^(S\.DAT|\/dev\/stdin):?$/' got.out | wc -l)
        [[ $n == 0 && -s got.out ]] || wide+=("$width columns, $args: $n lines wider")
      done
    done
    if [[ ${#wide[@]} == 0 ]]; then
      pass "on a terminal of 20 to 23 columns every line fits"
    else
      printf '%s\n' "${wide[@]}"
      fail "on a terminal of 20 to 23 columns every line fits"
    fi
  else
    skip "on a terminal: its width" "no script(1)"
  fi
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
