#!/usr/bin/env bash
# Command-line tests: runs the built program on small fixtures and compares
# standard output, standard error and the exit status byte for byte.
#
#   cli_test.sh PROGRAM
#
# REC2JOB_RUNNER runs the program through an emulator: qemu-user for a Linux
# cross build, wine64 for the Windows build (PROGRAM ending in .exe), which
# skips the tests that need a POSIX device or tool, or node for the
# WebAssembly build, which skips those of the standard streams themselves.
# REC2JOB_MAX_RSS_KB, when set, bounds the peak memory of the large-input test.
set -uo pipefail

program=$(realpath "$1")
source_dir=${REC2JOB_SOURCE:-$(dirname "$0")/..}
source_dir=$(realpath "$source_dir")
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
native=1
[[ ${#runner[@]} -gt 0 ]] && native=0
posix=1
[[ $program == *.exe ]] && posix=0
# Under node the program reaches the process's descriptors through emscripten's
# file layer, which cannot tell where they lead or see one closed.
own_fds=1
runner_name=${runner[0]:-}
[[ ${runner_name##*/} == node || ${runner_name##*/} == nodejs ]] && own_fds=0
export WINEDEBUG=-all
# wine takes the arguments and file names from Unix in the locale's encoding.
[[ $posix == 0 ]] && export LC_ALL=C.UTF-8

# Files of a failed test are shown byte by byte: the job and the log end their
# lines with \r\n.
fail_dump=(od -c)
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

# The command that runs the program, for the tests that start it from another
# shell, a terminal or a timer: the program itself, or a script that hands it
# to the emulator.
launcher=$program
if [[ $native == 0 ]]; then
  launcher=$work/run-rec2job
  printf '#!/bin/sh\nexec %s"$@"\n' "$(printf '%q ' "${runner[@]}" "$program")" >"$launcher"
  chmod +x "$launcher"
fi

rec2job() { "${runner[@]}" "$program" "$@"; }

# An emulator's first start may set itself up and say so on standard error
# (wine creates its prefix): get that over with before anything is compared.
if [[ $native == 0 ]]; then
  rec2job >/dev/null 2>&1 </dev/null
fi

# check NAME WANT_OUT WANT_ERR WANT_STATUS ARGS...: runs rec2job ARGS with the
# two streams apart and compares all three.
check() {
  local name=$1 want_out=$2 want_err=$3 want_status=$4
  shift 4
  rec2job "$@" >got.out 2>got.err </dev/null
  local status=$?
  printf '%b' "$want_out" >want.out
  printf '%b' "$want_err" >want.err
  if cmp -s got.out want.out && cmp -s got.err want.err && [[ $status == "$want_status" ]]; then
    pass "$name"
  else
    echo "status $status, wanted $want_status"
    fail "$name" got.out want.out got.err want.err
  fi
}

header='sttpage p a4 unitdef i trnsl 0 81840 setcp 0 0\r\n'
job="sttjob c $header"
page="endpage 1\r\n$header"
end='endpage 1 endjob\r\n'
log() { printf 'Convert Start : %s\\r\\n%s]\\r\\nConvert End   : %s\\r\\n' "$1" "$2" "$1"; }

printf 'SS 00010IS 00003\x00\xff\x81LF IE FF DW XY IS 00002\x12\xabSS   -3 ' >A.DAT
a_out="$job"'image 300 0 30 30 3 -8 <00FF81>\r\n'"$page"'image 0 0 30 30 2 -8 <12AB>\r\n'"$end"
a_err=$(log A.DAT '[1] [2')
: >EMPTY.DAT
printf 'FF ' >'two pages.DAT'
printf 'FF FF ' >-x.DAT
mkdir DIR.DAT

check "no arguments" '' '' 0
check "worked example" "$a_out" "$a_err" 0 A.DAT
check "missing file, then a good one" "$a_out" "$a_err" 0 MISSING.DAT A.DAT
check "empty file" "$job$end" "$(log EMPTY.DAT '[1')" 0 EMPTY.DAT
check "two files, pages numbered from 1 again" "$a_out$job$page$end" \
  "$a_err$(log 'two pages.DAT' '[1] [2')" 0 A.DAT 'two pages.DAT'
check "a directory is passed over" "$a_out" "$a_err" 0 DIR.DAT A.DAT
check "an empty argument is passed over" "$a_out" "$a_err" 0 '' A.DAT
check "wildcards are not expanded" "$a_out" "$a_err" 0 '*.DAT' 'A.DA?' A.DAT
check "an argument starting with - is a path" "$job$page$page$end" "$(log -x.DAT '[1] [2] [3')" 0 \
  -x.DAT

# Names beyond any one 8-bit code page open, and the log writes them in UTF-8.
for name in 'Δοκιμή.DAT' '試験.DAT'; do
  cp A.DAT "$name"
  check "non-Latin name $name" "$a_out" "$(log "$name" '[1] [2')" 0 "$name"
done

if [[ $own_fds == 1 ]]; then
  # Both streams on one file: the log lands between the job lines, call by call.
  a_both="$job"'Convert Start : A.DAT\r\n[1image 300 0 30 30 3 -8 <00FF81>\r\n'"$page"'] [2'
  a_both+='image 0 0 30 30 2 -8 <12AB>\r\n'"$end"']\r\nConvert End   : A.DAT\r\n'
  printf '%b' "$a_both" >want.both
  rec2job A.DAT >got.both 2>&1 </dev/null
  if cmp -s got.both want.both; then pass "both streams on one file"; else fail "both streams on one file" got.both want.both; fi
  rec2job A.DAT 2>&1 </dev/null | cat >got.both
  if cmp -s got.both want.both; then pass "both streams on one pipe"; else fail "both streams on one pipe" got.both want.both; fi
else
  skip "both streams on one file" "node"
fi

# The bundled sample and its expected output.
cp "$source_dir/examples/sample.rec" sample.rec
rec2job sample.rec >got.out 2>got.err </dev/null
if cmp -s got.out "$source_dir/examples/sample.out" && cmp -s got.err "$source_dir/examples/sample.log"; then
  pass "bundled sample"
else
  fail "bundled sample" got.out got.err
fi

# Output that cannot be written: status 1, the log up to then, one line.
rec2job A.DAT >/dev/full 2>got.err
status=$?
printf '%b' "${a_err}rec2job: cannot write the output: No space left on device\r\n" >want.err
if [[ $status == 1 ]] && cmp -s got.err want.err; then pass "output on /dev/full"; else fail "output on /dev/full" got.err want.err; fi

# Output that fails halfway through a page-heavy file: the log stops inside its
# page list, and that line is ended before the message.
printf 'FF %.0s' {1..20000} >PAGES.DAT
rec2job PAGES.DAT >/dev/full 2>got.err
status=$?
got=$(cat got.err && printf x)
want=$'^Convert Start : PAGES.DAT\r\n\\[1(\\] \\[[0-9]+)*\r\nrec2job: cannot write the output: No space left on device\r\n$'
if [[ $status == 1 && ${got%x} =~ $want ]]; then pass "output fails inside the page list"; else fail "output fails inside the page list" got.err; fi

if [[ $own_fds == 1 ]]; then
  rec2job A.DAT >&- 2>got.err
  status=$?
  printf '%b' "${a_err}rec2job: cannot write the output: Bad file descriptor\r\n" >want.err
  if [[ $status == 1 ]] && cmp -s got.err want.err; then pass "output closed"; else fail "output closed" got.err want.err; fi
fi

if [[ $posix == 1 && $own_fds == 1 ]]; then
  rec2job A.DAT >got.out 2>&-
  status=$?
  printf '%b' "$a_out" >want.out
  if [[ $status == 0 ]] && cmp -s got.out want.out; then pass "standard error closed"; else fail "standard error closed" got.out; fi

  # A closed standard stream is not there to open: its name is passed over
  # like any file that does not open, and the other streams carry nothing.
  for case in '0 /dev/stdin' '0 /proc/self/fd/0' '1 /dev/stdout' '2 /dev/stderr' '2 /dev/fd/2'; do
    read -r fd name <<<"$case"
    : >got.out
    : >got.err
    case $fd in
      0) rec2job "$name" <&- >got.out 2>got.err ;;
      1) rec2job "$name" >&- 2>got.err ;;
      2) rec2job "$name" 2>&- >got.out ;;
    esac
    status=$?
    if [[ $status == 0 && ! -s got.out && ! -s got.err ]]; then
      pass "$name with descriptor $fd closed is passed over"
    else
      fail "$name with descriptor $fd closed is passed over (status $status)" got.out got.err
    fi
  done

  # All three closed: a file still opens (on a number above 2) and its job is
  # made, but cannot be written; a missing one is passed over.
  rec2job A.DAT <&- >&- 2>&-
  status=$?
  rec2job MISSING.DAT <&- >&- 2>&-
  if [[ $status == 1 && $? == 0 ]]; then pass "all standard streams closed"; else fail "all standard streams closed (status $status)"; fi

  # Input from a pipe.
  cat A.DAT | rec2job /dev/stdin >got.out 2>got.err
  printf '%b' "$a_out" >want.out
  printf '%b' "$(log /dev/stdin '[1] [2')" >want.err
  if cmp -s got.out want.out && cmp -s got.err want.err; then pass "input through /dev/stdin"; else fail "input through /dev/stdin" got.out got.err; fi

  # A read that fails (EIO at the start of /proc/self/mem) is told after the
  # file's log, the job stays whole, the next file is converted, status 1.
  if [[ -r /proc/self/mem ]]; then
    rec2job /proc/self/mem A.DAT >got.out 2>got.err
    status=$?
    printf '%b' "$job$end$a_out" >want.out
    { printf '%b' "$(log /proc/self/mem '[1')"
      printf 'rec2job: /proc/self/mem: cannot read: Input/output error\r\n'
      printf '%b' "$(log A.DAT '[1] [2')"; } >want.err
    if [[ $status == 1 ]] && cmp -s got.out want.out && cmp -s got.err want.err; then
      pass "a read error is told, and the run goes on"
    else
      fail "a read error is told, and the run goes on (status $status)" got.out got.err
    fi
  else
    skip "a read error is told" "no /proc/self/mem"
  fi

  # Names that hold a line feed and an escape sequence: the log keeps their
  # bytes in a file or a pipe, as stored logs hold them, and shows them
  # escaped on a terminal; a message shows them escaped always.
  forged=$'F\nConvert End   : X.DAT'
  red=$'R\e[31m.DAT'
  cp A.DAT "$forged"
  if [[ -r /proc/self/mem ]]; then
    ln -sf /proc/self/mem "$red"
    rec2job "$forged" "$red" >got.out 2>got.err
    # The log's text turns the line feed into CR LF, as every line feed.
    { printf '%b' "$(log $'F\r\nConvert End   : X.DAT' '[1] [2')" "$(log "$red" '[1')"
      printf 'rec2job: R\\x1B[31m.DAT: cannot read: Input/output error\r\n'; } >want.err
    if cmp -s got.err want.err; then
      pass "names with control characters: raw in the log file, escaped in a message"
    else
      fail "names with control characters: raw in the log file, escaped in a message" got.err want.err
    fi
    if command -v script >/dev/null; then
      L=$launcher F1=$forged F2=$red script -qec 'stty -onlcr; "$L" "$F1" "$F2" >/dev/null' \
        /dev/null </dev/null >got.tty 2>&1
      { printf '%b' "$(log 'F\\x0AConvert End   : X.DAT' '[1] [2')" "$(log 'R\\x1B[31m.DAT' '[1')"
        printf 'rec2job: R\\x1B[31m.DAT: cannot read: Input/output error\r\n'; } >want.tty
      if cmp -s got.tty want.tty; then
        pass "names with control characters on a terminal: escaped in the log"
      else
        fail "names with control characters on a terminal: escaped in the log" got.tty want.tty
      fi
    else
      skip "names with control characters on a terminal" "no script"
    fi
  else
    skip "names with control characters" "no /proc/self/mem"
  fi

  # A reader that goes away ends the program at once, by SIGPIPE.
  yes FF | head -c 60000000 >BIG.DAT
  timeout 60 bash -c "\"$launcher\" BIG.DAT 2>/dev/null | head -c 100 >head.out; echo \${PIPESTATUS[0]} >head.status"
  if [[ $(cat head.status) == 141 && $(wc -c <head.out) == 100 ]]; then
    pass "rec2job BIG | head -c 100"
  else
    fail "rec2job BIG | head -c 100 (status $(cat head.status))" head.out
  fi
  rm -f BIG.DAT

  # Both streams on one terminal.
  if command -v script >/dev/null; then
    script -qec "stty -onlcr; \"$launcher\" A.DAT" /dev/null </dev/null >got.tty 2>&1
    if cmp -s got.tty want.both; then pass "both streams on one terminal"; else fail "both streams on one terminal" got.tty want.both; fi
  else
    skip "both streams on one terminal" "no script"
  fi

  # 2 GiB and 4 KiB of zero bytes, past any 32-bit signed offset, then one
  # band: the band comes out right, memory stays flat.
  if truncate -s 2147487744 HUGE.DAT 2>/dev/null; then
    printf 'IS 00003abc' >>HUGE.DAT
    /usr/bin/time -f %M -o huge.rss "$launcher" HUGE.DAT >got.out 2>got.err
    printf '%b' "$job"'image 0 0 30 30 3 -8 <616263>\r\n'"$end" >want.out
    printf '%b' "$(log HUGE.DAT '[1')" >want.err
    rss=$(tail -1 huge.rss)
    if cmp -s got.out want.out && cmp -s got.err want.err &&
      [[ -z ${REC2JOB_MAX_RSS_KB:-} || $rss -le ${REC2JOB_MAX_RSS_KB} ]]; then
      pass "2 GiB + 4 KiB sparse input (peak ${rss} KiB)"
    else
      fail "2 GiB + 4 KiB sparse input (peak ${rss} KiB)" got.out got.err
    fi
    rm -f HUGE.DAT
  else
    skip "2 GiB + 4 KiB sparse input" "no sparse file"
  fi
else
  skip "pipes, terminals, sparse input" "POSIX descriptors only"
fi

finish
