#!/usr/bin/env bash
# Command-line tests of job2pdf: the sample's PDF checked by qpdf and rendered
# by poppler against job2pdf's own PNG, and the options, messages, exit
# statuses and output files.
#
#   job2pdf_cli_test.sh JOB2PDF REC2JOB PIXELS
#
# PIXELS is the test helper job2pdf_pixels. Needs qpdf, pdfinfo and pdftoppm
# (poppler-utils) and script (bsdutils).
#
# REC2JOB_RUNNER runs the three programs through an emulator: wine64 for the
# Windows build (JOB2PDF ending in .exe), which skips the test of POSIX
# permissions. The PDF and PNG files must have the bytes
# that tests/job2pdf_expected.sha256 gives; JOB2PDF_WRITE_EXPECTED=FILE
# writes this build's checksums to FILE instead.
set -uo pipefail

job2pdf=$(realpath "$1")
rec2job=$(realpath "$2")
pixels=$(realpath "$3")
source_dir=$(realpath "${REC2JOB_SOURCE:-$(dirname "$0")/..}")
version=${JOB2PDF_VERSION:-}
sample=$source_dir/examples/sample.out
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
posix=1
[[ $job2pdf == *.exe ]] && posix=0
export WINEDEBUG=-all
# wine takes the arguments and file names from Unix in the locale's encoding.
[[ $posix == 0 ]] && export LC_ALL=C.UTF-8

# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"
expect() { # NAME CONDITION-COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name" got.err; fi
}

for tool in qpdf pdfinfo pdftoppm script; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done

export SOURCE_DATE_EPOCH=1700000000

job2pdf() { "${runner[@]}" "$job2pdf" "$@"; }
rec2job() { "${runner[@]}" "$rec2job" "$@"; }
pixels() { "${runner[@]}" "$pixels" "$@"; }
# An emulator's first start may set itself up and say so: get that over with.
[[ ${#runner[@]} -gt 0 ]] && job2pdf --version >/dev/null 2>&1 </dev/null

# run ARGS...: job2pdf with standard output to got.out, errors to got.err,
# the status in $status; standard input from the file $stdin, or none.
run() {
  job2pdf "$@" >got.out 2>got.err <"${stdin:-/dev/null}"
  status=$?
}
# check NAME WANT_STATUS WANT_ERR ARGS...: the status and the whole of
# standard error.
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

# --- the sample: PDF, page count, poppler's rendering against our PNG, ink

run -o sample.pdf "$sample"
expect "sample renders" test "$status" = 0 -a ! -s got.err
expect "sample passes qpdf --check" qpdf --check sample.pdf >/dev/null
markers=$(grep -o '\[[0-9]*' "$source_dir/examples/sample.log" | wc -l)
pages=$(pdfinfo sample.pdf | awk '/^Pages:/ {print $2}')
expect "pdfinfo shows as many pages as the log has markers ($markers)" test "$pages" = "$markers"
expect "pages are 595.2 x 841.8 points" \
  grep -q '^Page size: *595.2 x 841.8 pts' <(pdfinfo sample.pdf)
expect "producer and SOURCE_DATE_EPOCH" \
  grep -qx 'CreationDate: *Tue Nov 14 22:13:20 2023 UTC' <(TZ=UTC pdfinfo sample.pdf)
expect "producer names the version" grep -qx "Producer: *job2pdf $version" <(pdfinfo sample.pdf)

run --png 'page-%02d.png' "$sample"
expect "the sample as PNG" test "$status" = 0 -a -f page-01.png -a -f page-02.png -a ! -e page-03.png
expect "PNG pages are 1984 x 2806" test "$(pixels size page-01.png)" = "1984 2806"
pdftoppm -r 240 -mono sample.pdf poppler
black=0
same=1
for ((p = 1; p <= markers; p++)); do
  pixels pbm "$(printf 'page-%02d.png' "$p")" >own.pbm
  cmp -s own.pbm "poppler-$p.pbm" || same=0
  black=$((black + $(pixels black "poppler-$p.pbm")))
done
expect "pdftoppm -r 240 -mono equals job2pdf's PNG pixel for pixel" test "$same" = 1
bits=$(pixels bits "$sample")
expect "black pixels ($black) equal the set bits of the bands ($bits)" test "$black" = "$bits" -a "$bits" -gt 0

run --png 'thumb-%d.png' --dpi 60 "$sample"
expect "--dpi 60 gives a quarter-size grey page" \
  test "$status" = 0 -a "$(pixels size thumb-1.png)" = "496 702"

# --- inputs: standard input, several jobs, the pipeline from a stream

job2pdf -o a.pdf "$sample" 2>/dev/null
job2pdf <"$sample" >b.pdf 2>/dev/null
job2pdf - <"$sample" >c.pdf 2>/dev/null
rec2job "$source_dir/examples/sample.rec" 2>/dev/null | job2pdf -o d.pdf
expect "file, standard input, - and the pipeline from rec2job give the same PDF" \
  eval 'cmp -s a.pdf b.pdf && cmp -s a.pdf c.pdf && cmp -s a.pdf d.pdf'
run -o two.pdf "$sample" -- "$sample"
expect "two jobs give one PDF with all pages" \
  test "$status" = 0 -a "$(pdfinfo two.pdf | awk '/^Pages:/ {print $2}')" = $((2 * markers))
rec2job "$source_dir/examples/sample.rec" "$source_dir/examples/sample.rec" 2>/dev/null >twice.job
run -o twice.pdf twice.job
expect "one input holding two jobs" \
  test "$status" = 0 -a "$(pdfinfo twice.pdf | awk '/^Pages:/ {print $2}')" = $((2 * markers))
# Standard input is read as bytes, not as Windows text: a Ctrl-Z is a word.
printf 'sttjob c sttpage p a4 endpage 1\r\n\032\r\nendjob\r\n' >ctrl-z.job
stdin=ctrl-z.job check "a Ctrl-Z on standard input is read" 1 'job2pdf: -:2: unknown word "?"\n'

# --- the same bytes on every platform: the sample and a band-heavy job, as a
# PDF (of SOURCE_DATE_EPOCH) and as PNG files at 240 and 60 dpi

# Two pages of 400 bands each, of sizes, places and bits from a fixed random
# sequence: many overlap, some are clipped at the sheet's edges.
awk 'function rnd(n) { x = (x * 16807) % 2147483647; return x % n }
BEGIN {
  x = 20231114
  printf "sttjob c\r\n"
  for (p = 0; p < 2; p++) {
    printf "sttpage p a4 unitdef i trnsl 0 81840\r\n"
    for (b = 0; b < 400; b++) {
      w = 1 + rnd(200)
      h = 1 + rnd(48)
      printf "image %d %d 30 30 %d %d <", rnd(2000) * 30, -rnd(2820) * 30, w, -h
      for (i = w * int((h + 7) / 8); i > 0; i--) printf "%02X", rnd(256)
      printf ">\r\n"
    }
    printf "endpage 1\r\n"
  }
  printf "endjob\r\n"
}' >bands.job
run -o bands.pdf bands.job
expect "the band-heavy job renders, its clipped bands told" \
  eval '[[ $status == 0 ]] && grep -q "^job2pdf: warning: [0-9]* bands clipped" got.err'
run --png 'bands-%d.png' bands.job
run --png 'bands-60-%d.png' --dpi 60 bands.job
made=(sample.pdf page-01.png page-02.png thumb-1.png thumb-2.png
  bands.pdf bands-1.png bands-2.png bands-60-1.png bands-60-2.png)
if [[ -n ${JOB2PDF_WRITE_EXPECTED:-} ]]; then
  {
    echo "# job2pdf's output in tests/job2pdf_cli_test.sh, from the Linux x86-64 build; remake with"
    echo "# JOB2PDF_WRITE_EXPECTED=\$PWD/tests/job2pdf_expected.sha256 ctest --preset release -R job2pdf_cli"
    sha256sum "${made[@]}"
  } >"$JOB2PDF_WRITE_EXPECTED"
  skip "the bytes of the Linux x86-64 build" "written to $JOB2PDF_WRITE_EXPECTED"
else
  while read -r sum name; do
    [[ $sum == '#'* ]] && continue
    expect "$name has the bytes of the Linux x86-64 build" \
      test "$(sha256sum <"$name" | cut -c 1-64)" = "$sum"
  done <"$source_dir/tests/job2pdf_expected.sha256"
fi

# --- errors, output files and the PNG series

printf 'sttjob c sttpage p a4 unitdef i trnsl 0 81840\nimage 0 0 30 30 1 -8 <FF>\nendpage 1\nsttpage p a4\nfoo\n' >bad.job
check "a reading error names the file and line" 1 'job2pdf: bad.job:5: unknown word "foo"\n' \
  -o bad.pdf bad.job
expect "no PDF and no temporary file left after an error" test -z "$(ls -A | grep -i 'bad\.pdf')"
check "a PNG series stops at the page that failed" 1 \
  'job2pdf: bad.job:5: unknown word "foo"\njob2pdf: the PNG series stops at page 2: page 1 was written\n' \
  --png 'bad-%d.png' bad.job
expect "the pages before it are written" test -f bad-1.png -a ! -e bad-2.png
check "a missing input" 1 'job2pdf: missing.job: cannot open: No such file or directory\n' \
  -o m.pdf missing.job
check "no pages" 1 'job2pdf: no pages in the input\n' -o empty.pdf /dev/null
expect "the PDF goes only where asked" test ! -e m.pdf -a ! -e empty.pdf

# Files that are there already are replaced (Windows' rename refuses to).
printf 'old' >over.pdf
printf 'old' >over-1.png
run -o over.pdf --png 'over-%d.png' "$sample"
expect "-o and --png replace files that are there" \
  eval '[[ $status == 0 ]] && cmp -s over.pdf a.pdf && cmp -s over-1.png page-01.png'

# Names beyond any one 8-bit code page: the job, the PDF, the PNG files.
cp "$sample" 'Δοκιμή.job'
run -o '試験.pdf' --png '試験-%d.png' 'Δοκιμή.job'
expect "non-Latin names in and out" \
  eval '[[ $status == 0 ]] && cmp -s 試験.pdf a.pdf && cmp -s 試験-2.png page-02.png'
check "a missing non-Latin input" 1 'job2pdf: Λείπει.job: cannot open: No such file or directory\n' \
  -o m.pdf 'Λείπει.job'

printf 'sttjob c sttpage p a4 unitdef i trnsl 0 81840\nimage 59490 0 30 30 2 -8 <FFFF>\nendpage 1\nsttpage p a4 endpage 1\nsttpage p a4 unitdef i trnsl 0 81840 image 0 2400 30 30 1 -8 <01> image 0 2400 30 30 1 -8 <80>\nendpage 1 endjob\n' >clip.job
check "clipped bands: one warning at the end, exit 0" 0 \
  "job2pdf: warning: 2 bands clipped at the sheet's edge, on pages 1, 3\n" -o clip.pdf clip.job
expect "a clipped page still renders" qpdf --check clip.pdf >/dev/null

if [[ $posix == 1 ]]; then
  (
    umask 027
    job2pdf -o mode.pdf "$sample"
  )
  expect "-o gives the mode the umask allows" test "$(stat -c %a mode.pdf)" = 640
else
  skip "-o gives the mode the umask allows" "POSIX permissions"
fi

if [[ -w /dev/full ]]; then
  job2pdf "$sample" >/dev/full 2>got.err
  status=$?
  expect "a write error on standard output, exit 1" \
    eval '[[ $status == 1 ]] && grep -qx "job2pdf: standard output: cannot write: No space left on device" got.err'
fi

# Under wine the terminal is a Windows console.
script -qec "$(printf '%q ' "${runner[@]}" "$job2pdf" "$sample")" /dev/null >tty.out 2>&1 </dev/null
grep -q 'will not write a PDF to a terminal' tty.out
expect "a PDF is not written to a terminal" test $? = 0 -a "$(grep -c %PDF tty.out)" = 0

# --- the command line

run --help
expect "--help" eval '[[ $status == 0 ]] && grep -q "^Usage: job2pdf " got.out'
run --version
expect "--version" eval '[[ $status == 0 && $(cat got.out) == "job2pdf $version" ]]'
try='Try '\''job2pdf --help'\'' for more information.\n'
check "an unknown option" 2 "job2pdf: unrecognized option '-x'\njob2pdf: $try" -x "$sample"
check "-o without its value" 2 "job2pdf: option '-o' needs a value\njob2pdf: $try" -o
check "--dpi without --png" 2 "job2pdf: --dpi goes with --png\njob2pdf: $try" --dpi 60 "$sample"
for dpi in 0 241 6x ''; do
  check "--dpi '$dpi'" 2 "job2pdf: --dpi: '$dpi' is not a resolution from 1 to 240\njob2pdf: $try" \
    --png 'p%d.png' --dpi="$dpi" "$sample"
done
for pattern in p.png 'p%d%d.png' 'p%s.png' 'p%'; do
  check "--png '$pattern'" 2 \
    "job2pdf: --png: '$pattern' must hold exactly one %d, with an optional width such as %03d\njob2pdf: $try" \
    --png "$pattern" "$sample"
done
cp "$sample" ./-x.job
run -o dash.pdf -- -x.job
expect "-- ends the options" test "$status" = 0 -a -s dash.pdf
for epoch in soon 253402300800; do
  SOURCE_DATE_EPOCH=$epoch check "SOURCE_DATE_EPOCH $epoch" 2 \
    "job2pdf: SOURCE_DATE_EPOCH '$epoch' is not a number of seconds\njob2pdf: $try" -o x.pdf "$sample"
done

finish
