#!/usr/bin/env bash
# Command-line tests of job2pdf: the sample's PDF checked by qpdf and rendered
# by poppler against job2pdf's own PNG, and the options, messages, exit
# statuses and output files.
#
#   job2pdf_cli_test.sh JOB2PDF REC2JOB PIXELS
#
# PIXELS is the test helper job2pdf_pixels. Needs qpdf, pdfinfo and pdftoppm
# (poppler-utils) and script (bsdutils). The PDF/A-1b checks need Apache
# PDFBox's Preflight and java (libpdfbox2-java, libactivation-java,
# libjaxb-api-java, default-jre-headless) and are skipped without them.
#
# REC2JOB_RUNNER runs the three programs through an emulator (qemu-user for a
# Linux cross build, wine64 for the Windows one); poppler, qpdf and the rest
# are the machine's own.
# The PDF and PNG bytes of the sample and of a band-heavy job are held to the
# checksums in job2pdf_expected.sha256, the same on every architecture;
# JOB2PDF_WRITE_SUMS=FILE writes them to FILE instead (the x86-64 release
# build makes the committed ones).
set -uo pipefail

job2pdf=$(realpath "$1")
rec2job=$(realpath "$2")
pixels=$(realpath "$3")
# The Windows build (JOB2PDF ending in .exe) skips the test of POSIX
# permissions; wine takes its arguments and file names from Unix in the
# locale's encoding.
posix=1
[[ $job2pdf == *.exe ]] && posix=0
export WINEDEBUG=-all
[[ $posix == 0 ]] && export LC_ALL=C.UTF-8
source_dir=$(realpath "${REC2JOB_SOURCE:-$(dirname "$0")/..}")
version=${JOB2PDF_VERSION:-}
sample=$source_dir/examples/sample.out
read -r -a runner <<<"${REC2JOB_RUNNER:-}"

# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

# Under an emulator each program is a script that hands it over, so that
# every way of starting it below (a pipeline, script -c) runs it there.
# A thread does not start under qemu-user 7.2 (it never returns from its
# creation): there job2pdf runs on one thread, and the tests of several are
# left to the machine's own build.
one_thread=0
threads_missing="no threads under qemu-user"
[[ ${runner[0]-} == *qemu-* ]] && one_thread=1
# Under node (the WebAssembly build) the programs reach the machine's files
# through emscripten's layer, which has no threads and a umask of its own and
# cannot read or write a pipe or a FIFO by name; node's arguments are text,
# where bytes that are not UTF-8 do not get through.
on_node=0
runner_name=${runner[0]-}
[[ ${runner_name##*/} == node || ${runner_name##*/} == nodejs ]] && on_node=1
if ((on_node)); then
  one_thread=1
  threads_missing="no threads in the WebAssembly build"
fi
if [[ ${#runner[@]} -gt 0 ]]; then
  for name in job2pdf rec2job pixels; do
    extra=()
    [[ $name == job2pdf && $one_thread == 1 ]] && extra=(--jobs 1)
    printf '#!/bin/sh\nexec %s"$@"\n' "$(printf '%q ' "${runner[@]}" "${!name}" "${extra[@]}")" >"$work/run-$name"
    chmod +x "$work/run-$name"
    printf -v "$name" %s "$work/run-$name"
  done
fi

for tool in qpdf pdfinfo pdftoppm script; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done

export SOURCE_DATE_EPOCH=1700000000
# An emulator's first start may set itself up and say so: get that over with.
[[ ${#runner[@]} -gt 0 ]] && "$job2pdf" --version >/dev/null 2>&1 </dev/null

# run and check (cli_harness.sh) run job2pdf.
tested=job2pdf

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
expect "PNG pages are 1984 x 2806" test "$("$pixels" size page-01.png)" = "1984 2806"
pdftoppm -r 240 -mono sample.pdf poppler
black=0
same=1
for ((p = 1; p <= markers; p++)); do
  "$pixels" pbm "$(printf 'page-%02d.png' "$p")" >own.pbm
  cmp -s own.pbm "poppler-$p.pbm" || same=0
  black=$((black + $("$pixels" black "poppler-$p.pbm")))
done
expect "pdftoppm -r 240 -mono equals job2pdf's PNG pixel for pixel" test "$same" = 1
bits=$("$pixels" bits "$sample")
expect "black pixels ($black) equal the set bits of the bands ($bits)" test "$black" = "$bits" -a "$bits" -gt 0

run --png 'thumb-%d.png' --dpi 60 "$sample"
expect "--dpi 60 gives a quarter-size grey page" \
  test "$status" = 0 -a "$("$pixels" size thumb-1.png)" = "496 702"

# --- the same bytes on every architecture: the sample and a band-heavy job

# band_job: two pages. The first is covered in full-width 8-row bands of
# pseudo-random dots, the last one past the sheet's foot; the second holds
# mostly white bands of 5, 13 and 24 rows, some past the left and right edges.
band_job() {
  awk 'BEGIN {
    x = 1
    printf "sttjob c sttpage p a4 unitdef i trnsl 0 81840\n"
    for (k = 0; k <= 350; k++) {
      printf "image 0 %d 30 30 1984 -8 <", 2340 - 240 * k
      for (c = 0; c < 1984; c++) { x = (x * 75 + 74) % 65537; printf "%02X", x % 256 }
      printf ">\n"
    }
    printf "endpage 1\nsttpage p a4 unitdef i trnsl 0 81840\n"
    split("5 13 24", heights, " ")
    for (r = 0; r + 24 <= 2806; r += 26) {
      h = heights[r / 26 % 3 + 1]
      for (i = 0; i < 4; i++) {
        printf "image %d %d 30 30 200 -%d <", 30 * (630 * i - 40), 2340 - 30 * r, h
        for (c = 0; c < 200 * int((h + 7) / 8); c++) {
          x = (x * 75 + 74) % 65537
          printf "%02X", (x % 4 == 0 ? x % 256 : 0)
        }
        printf ">\n"
      }
    }
    printf "endpage 1 endjob\n"
  }'
}
band_job >bands.job
check "the band-heavy job renders, its clipped bands told" 0 \
  "job2pdf: warning: 217 bands clipped at the sheet's edge, on pages 1-2\n" -o bands.pdf bands.job
run --png 'bands-%d.png' bands.job
run --png 'bands60-%d.png' --dpi 60 bands.job
sums=(sample.pdf page-01.png page-02.png thumb-1.png thumb-2.png
  bands.pdf bands-1.png bands-2.png bands60-1.png bands60-2.png)
check_sums "$source_dir/tests/job2pdf_expected.sha256" "${JOB2PDF_WRITE_SUMS:-}" \
  "# job2pdf's PDF and PNG bytes for the sample (SOURCE_DATE_EPOCH=1700000000)
# and the band-heavy job of job2pdf_cli_test.sh, the same on every
# architecture. Made by the x86-64 release build (the PDF names the version):
#   JOB2PDF_WRITE_SUMS=\$PWD/tests/job2pdf_expected.sha256 ctest --preset release -R job2pdf_cli" \
  "${sums[@]}"

# --- inputs: standard input, several jobs, the pipeline from a stream

"$job2pdf" -o a.pdf "$sample" 2>/dev/null
"$job2pdf" <"$sample" >b.pdf 2>/dev/null
"$job2pdf" --title sample.out <"$sample" >b2.pdf 2>/dev/null
"$job2pdf" --title sample.out - <"$sample" >c.pdf 2>/dev/null
"$rec2job" "$source_dir/examples/sample.rec" 2>/dev/null | "$job2pdf" -o d.pdf --title sample.out
expect "file, standard input, - and the pipeline from rec2job give the same PDF" \
  eval 'cmp -s a.pdf b2.pdf && cmp -s a.pdf c.pdf && cmp -s a.pdf d.pdf'
run -o two.pdf "$sample" -- "$sample"
expect "two jobs give one PDF with all pages" \
  test "$status" = 0 -a "$(pdfinfo two.pdf | awk '/^Pages:/ {print $2}')" = $((2 * markers))
"$rec2job" "$source_dir/examples/sample.rec" "$source_dir/examples/sample.rec" 2>/dev/null >twice.job
run -o twice.pdf twice.job
expect "one input holding two jobs" \
  test "$status" = 0 -a "$(pdfinfo twice.pdf | awk '/^Pages:/ {print $2}')" = $((2 * markers))
# Standard input is read as bytes, not as Windows text: a Ctrl-Z is a word.
printf 'sttjob c sttpage p a4 endpage 1\r\n\032\r\nendjob\r\n' >ctrl-z.job
stdin=ctrl-z.job check "a Ctrl-Z on standard input is read" 1 'job2pdf: -:2: unknown word "?"\n'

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
check "no pages" 1 'job2pdf: /dev/null: no pages in the input\n' -o empty.pdf /dev/null
# A stream where a job belongs is named as one, on any number of threads; a
# text that is neither keeps the reader's word on its first line.
rec=$source_dir/examples/sample.rec
for jobs in 1 3; do
  if [[ $jobs != 1 && $one_thread == 1 ]]; then
    skip "a stream given as a job (-j $jobs)" "$threads_missing"
    continue
  fi
  check "a stream given as a job (-j $jobs)" 1 \
    "job2pdf: $rec: a command record stream, not a job: convert it with rec2pdf, or with rec2job first\n" \
    -j $jobs -o x.pdf "$sample" "$rec"
  stdin=$rec check "a stream on standard input (-j $jobs)" 1 \
    "job2pdf: -: a command record stream, not a job: convert it with rec2pdf, or with rec2job first\n" \
    -j $jobs -o x.pdf
done
printf 'hello\n' >hello.txt
check "a text that is no stream and no job" 1 \
  'job2pdf: hello.txt:1: "hello" where a job (sttjob c) should start\n' -o x.pdf hello.txt

# On standard output nothing is written before the first page: every input
# must open, and the first must start as a job; a later failure cuts the PDF.
printf 'sttjob c sttpage p a4\nfoo\n' >first-bad.job
while IFS='|' read -r name args; do
  stdin=$source_dir/examples/sample.rec run $args
  expect "standard output stays empty: $name" eval '[[ $status == 1 && ! -s got.out ]]'
done <<END
a missing input|missing.job
a missing second input|$sample missing.job
a folder|.
not a job|$source_dir/examples/sample.rec
not a job on standard input|-
a first page that fails|first-bad.job
END
run "$sample" bad.job
expect "a failure after a page cuts the PDF on standard output" \
  eval '[[ $status == 1 && $(head -c 8 got.out) == %PDF-1.4 ]]'
# 2 GiB and 4 KiB of zero bytes, past any 32-bit signed offset: the file opens
# and its content is refused at its first line.
if truncate -s 2147487744 HUGE.job 2>/dev/null; then
  run -o huge.pdf HUGE.job
  expect "a 2 GiB + 4 KiB sparse file of zeros opens and is refused at line 1" \
    eval '[[ $status == 1 && $(wc -l <got.err) == 1 ]] && grep -q "^job2pdf: HUGE.job:1: " got.err'
  rm -f HUGE.job
else
  skip "2 GiB + 4 KiB sparse input" "no sparse file"
fi
expect "the PDF goes only where asked" test ! -e m.pdf -a ! -e empty.pdf

printf 'sttjob c sttpage p a4 unitdef i trnsl 0 81840\nimage 59490 0 30 30 2 -8 <FFFF>\nendpage 1\nsttpage p a4 endpage 1\nsttpage p a4 unitdef i trnsl 0 81840 image 0 2400 30 30 1 -8 <01> image 0 2400 30 30 1 -8 <80>\nendpage 1 endjob\n' >clip.job
check "clipped bands: one warning at the end, exit 0" 0 \
  "job2pdf: warning: 2 bands clipped at the sheet's edge, on pages 1, 3\n" -o clip.pdf clip.job
expect "a clipped page still renders" qpdf --check clip.pdf >/dev/null
# Page 2 is blank: its image is made once and shared by every blank page.
run --png 'clip-%d.png' clip.job
pdftoppm -r 240 -mono -f 2 -l 2 clip.pdf clip-poppler
expect "a blank page renders white, as its PNG" eval '"$pixels" pbm clip-2.png >own.pbm &&
  cmp -s own.pbm clip-poppler-2.pbm && [[ $("$pixels" black own.pbm) == 0 ]]'

# --compress flate-best: smaller files, the same pixels.
run -o best.pdf --compress flate-best bands.job "$sample"
pdftoppm -r 240 -mono best.pdf best
run -o default.pdf --compress=flate bands.job "$sample"
expect "--compress flate-best: a smaller PDF of the same pixels" eval '[[ $status == 0 ]] &&
  qpdf --check best.pdf >/dev/null && (($(stat -c %s best.pdf) < $(stat -c %s default.pdf))) &&
  "$pixels" pbm page-02.png >own.pbm && cmp -s own.pbm best-4.pbm &&
  "$pixels" pbm bands-1.png >own.pbm && cmp -s own.pbm best-1.pbm'
run -o plain.pdf bands.job "$sample"
expect "--compress flate is the default" cmp -s plain.pdf default.pdf

# Every --compress mode through every decoder at hand gives the bits of
# job2pdf's own PNG pages, exactly: poppler, MuPDF and Ghostscript, and for
# jbig2 also jbig2dec on the image streams as pdfimages takes them out. Page
# 1 of these runs is the band job's first page, page 4 the sample's second.
run -o jbig2-text.pdf --compress jbig2 "$sample"
run -o flate-text.pdf "$sample"
expect "--compress jbig2: the sample's PDF smaller than with flate" \
  eval '(($(stat -c %s jbig2-text.pdf) < $(stat -c %s flate-text.pdf)))'
"$pixels" pbm page-02.png >own-text.pbm
"$pixels" pbm bands-1.png >own-bands.pbm
# same_bits PBM OWN: the pixel rows of PBM (whatever its header says) are
# those of OWN, and so are its width and height.
same_bits() {
  local bytes
  bytes=$(($(stat -c %s "$2") - 15)) # "P4\n1984 2806\n" is 15 bytes
  [[ -s $1 ]] && cmp -s <(tail -c "$bytes" "$1") <(tail -c "$bytes" "$2") &&
    (($(stat -c %s "$1") - $(stat -c %s "$2") < 100))
}
for mode in flate flate-best jbig2; do
  run -o "$mode.pdf" --compress "$mode" bands.job "$sample"
  expect "--compress $mode: a valid PDF" eval '[[ $status == 0 ]] && qpdf --check "$mode.pdf" >/dev/null'
  pdftoppm -r 240 -mono "$mode.pdf" "$mode-poppler"
  expect "--compress $mode through poppler" eval 'same_bits "$mode-poppler-1.pbm" own-bands.pbm &&
    same_bits "$mode-poppler-4.pbm" own-text.pbm'
  if command -v mutool >/dev/null; then
    mutool draw -q -r 240 -c mono -o "$mode-mupdf-%d.pbm" "$mode.pdf" 2>/dev/null
    expect "--compress $mode through MuPDF" eval 'same_bits "$mode-mupdf-1.pbm" own-bands.pbm &&
      same_bits "$mode-mupdf-4.pbm" own-text.pbm'
  else
    skip "--compress $mode through MuPDF" "no mutool (apt-get install mupdf-tools)"
  fi
  if command -v gs >/dev/null; then
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r240 -sOutputFile="$mode-gs-%d.pbm" "$mode.pdf"
    expect "--compress $mode through Ghostscript" eval 'same_bits "$mode-gs-1.pbm" own-bands.pbm &&
      same_bits "$mode-gs-4.pbm" own-text.pbm'
  else
    skip "--compress $mode through Ghostscript" "no gs (apt-get install ghostscript)"
  fi
done
if command -v jbig2dec >/dev/null && command -v pdfimages >/dev/null; then
  pdfimages -all jbig2.pdf jbig2-image
  jbig2dec -q -e -t pbm -o jbig2-dec-1.pbm jbig2-image-000.jb2e
  jbig2dec -q -e -t pbm -o jbig2-dec-4.pbm jbig2-image-003.jb2e
  expect "--compress jbig2 through jbig2dec" eval 'same_bits jbig2-dec-1.pbm own-bands.pbm &&
    same_bits jbig2-dec-4.pbm own-text.pbm'
else
  skip "--compress jbig2 through jbig2dec" "no jbig2dec or pdfimages (apt-get install jbig2dec)"
fi

# Files that are there already are replaced (Windows' rename refuses to).
printf 'old' >over.pdf
printf 'old' >over-1.png
run -o over.pdf --png 'over-%d.png' "$sample"
expect "-o and --png replace files that are there" \
  eval '[[ $status == 0 ]] && cmp -s over.pdf a.pdf && cmp -s over-1.png page-01.png'

# Names beyond any one 8-bit code page: the job, the PDF, the PNG files.
cp "$sample" 'Δοκιμή.job'
run -o '試験.pdf' --png '試験-%d.png' 'Δοκιμή.job'
"$job2pdf" -o greek.pdf --title 'Δοκιμή.job' "$sample"
expect "non-Latin names in and out, the job's the PDF's title" \
  eval '[[ $status == 0 ]] && cmp -s 試験.pdf greek.pdf && cmp -s 試験-2.png page-02.png'

# Control characters in a name, C1 ones in UTF-8 too, are shown escaped: a
# name cannot forge a line or send the terminal a command.
if [[ $posix == 1 && $on_node == 0 ]]; then
  check "control characters in a name are escaped in a message" 1 \
    'job2pdf: m\\x0Ajob2pdf: x\\x1B[31m\\xC2\\x9B\\x7F.job: cannot open: No such file or directory\n' \
    -o m.pdf $'m\njob2pdf: x\e[31m\xc2\x9b\x7f.job'
fi
check "a missing non-Latin input" 1 'job2pdf: Λείπει.job: cannot open: No such file or directory\n' \
  -o m.pdf 'Λείπει.job'

if [[ $posix == 1 && $on_node == 1 ]]; then
  skip "-o gives the mode the umask allows" "node: emscripten's own umask"
elif [[ $posix == 1 ]]; then
  (
    umask 027
    "$job2pdf" -o mode.pdf "$sample"
  )
  expect "-o gives the mode the umask allows" test "$(stat -c %a mode.pdf)" = 640
else
  skip "-o gives the mode the umask allows" "POSIX permissions"
fi

if [[ -w /dev/full ]]; then
  "$job2pdf" "$sample" >/dev/full 2>got.err
  status=$?
  expect "a write error on standard output, exit 1" \
    eval '[[ $status == 1 ]] && grep -qx "job2pdf: standard output: cannot write: No space left on device" got.err'
fi

script -qec "$job2pdf $sample" /dev/null >tty.out 2>&1 </dev/null
grep -q 'will not write a PDF to a terminal' tty.out
expect "a PDF is not written to a terminal" test $? = 0 -a "$(grep -c %PDF tty.out)" = 0

# --- where the output goes: devices, FIFOs, links, modes, signals, names
#
# A regular file appears whole or not at all; anything else that is there is
# written straight into; a link leads to the file that is replaced; a wrong
# target is refused before any input is read; a signal leaves no temporary
# file behind.

check "-o '' is a usage error" 2 \
  "job2pdf: -o: the file name is empty\njob2pdf: Try 'job2pdf --help' for more information.\n" \
  -o '' "$sample"

long=$(printf 'n%.0s' {1..251}).pdf # 255 bytes, the most a folder entry holds
run -o "$long" "$sample"
expect "a 255-byte name" eval '[[ $status == 0 ]] && cmp -s "$long" a.pdf'

# Wrong targets. On POSIX the input is a FIFO that no one writes: job2pdf
# would wait for it forever, so a refusal must come first.
idle=$sample
[[ $posix == 1 ]] && mkfifo idle.fifo && idle=idle.fifo
mkdir -p folder
while IFS=$'\t' read -r option want; do
  timeout 60 "$job2pdf" "$option" "$idle" >got.out 2>got.err
  status=$?
  printf 'job2pdf: %s\n' "$want" >want.err
  if [[ $status == 1 ]] && cmp -s got.err want.err; then
    pass "$option refused at once"
  else
    echo "status $status, wanted 1"
    fail "$option refused at once" got.err want.err
  fi
done <<'END'
--output=folder	folder: cannot create: Is a directory
--output=folder/	folder/: cannot create: Is a directory
--output=new/	new/: cannot create: Is a directory
--output=missing/out.pdf	missing/out.pdf: cannot create: No such file or directory
--output=a.pdf/out.pdf	a.pdf/out.pdf: cannot create: Not a directory
--png=missing/p%d.png	missing/p1.png: cannot create: No such file or directory
END
expect "nothing made beside the wrong targets" eval '[[ -z $(ls -A folder) && ! -e new ]]'

if [[ $posix == 1 ]]; then
  if ((on_node)); then
    skip "-o FIFO" "node writes no FIFO by name"
  else
    mkfifo out.fifo
    cat out.fifo >from-fifo.pdf &
    run -o out.fifo "$sample"
    wait
    expect "-o FIFO: the PDF goes through it, the FIFO stays" \
      eval '[[ $status == 0 && -p out.fifo ]] && cmp -s from-fifo.pdf a.pdf'
  fi
  check "-o /dev/full: the device's error, status 1" 1 \
    'job2pdf: /dev/full: cannot write: No space left on device\n' -o /dev/full "$sample"
  if ((on_node)); then
    skip "-o /dev/stdout into a pipe" "node writes no pipe by name"
  else
    "$job2pdf" -o /dev/stdout "$sample" 2>got.err | cat >via-stdout.pdf
    expect "-o /dev/stdout into a pipe" cmp -s via-stdout.pdf a.pdf
  fi

  # A link to a file of mode 600, and a dangling relative link from a subfolder.
  printf old >linked.pdf
  chmod 600 linked.pdf
  ln -s linked.pdf link.pdf
  mkdir -p links
  ln -s ../dangled.pdf links/dangling.pdf
  run -o link.pdf "$sample"
  expect "-o LINK: the link stays, the file it leads to is replaced and keeps mode 600" \
    eval '[[ $status == 0 && -L link.pdf && $(readlink link.pdf) == linked.pdf &&
      $(stat -c %a linked.pdf) == 600 ]] && cmp -s linked.pdf a.pdf'
  run -o links/dangling.pdf "$sample"
  expect "a dangling link: the file it names is made, beside the link's target" \
    eval '[[ $status == 0 && -L links/dangling.pdf ]] && cmp -s dangled.pdf a.pdf'


  # Replacing a file keeps what a redirection would: a file the user could
  # not write is refused, its mode bits all stay, and root keeps the owner.
  # As root the refusals are tried as nobody, in a folder anyone may write.
  as_user=()
  if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  if ((on_node)); then
    skip "-o over files of other modes and owners" "node: emscripten's own permissions"
  elif [[ $(id -u) == 0 && ${#as_user[@]} == 0 ]]; then
    skip "-o over files of other modes and owners" "no setpriv or no user nobody to try it as"
  else
    chmod 755 "$work"
    mkdir -p anyone
    chmod 0777 anyone
    printf old >anyone/ro.pdf
    chmod 444 anyone/ro.pdf
    [[ $(id -u) == 0 ]] && chown "$(id -u nobody)" anyone/ro.pdf
    "${as_user[@]}" "$job2pdf" -o anyone/ro.pdf "$sample" >got.out 2>got.err
    status=$?
    expect "-o over a file the user may not write: refused, the file as it was" eval \
      '[[ $status == 1 && $(cat anyone/ro.pdf) == old && -z $(ls -A anyone | grep -v "^ro.pdf$") ]] &&
        grep -qx "job2pdf: anyone/ro.pdf: cannot create: Permission denied" got.err'
    # A file the user may write, in a folder the user may not: no temporary
    # file can be made, and the message says why and what works.
    mkdir -p closed
    printf old >closed/w.pdf
    printf old >closed/w-1.png
    chmod 666 closed/w.pdf closed/w-1.png
    chmod 555 closed
    "${as_user[@]}" "$job2pdf" -o closed/w.pdf "$sample" >got.out 2>got.err
    status=$?
    expect "-o over a writable file in a read-only folder: the folder named, a redirection offered" eval \
      '[[ $status == 1 && $(cat closed/w.pdf) == old ]] && grep -qxF "job2pdf: closed/w.pdf: cannot replace it: its folder is not writable; write through a redirection (job2pdf > closed/w.pdf)" got.err'
    "${as_user[@]}" "$job2pdf" --png 'closed/w-%d.png' "$sample" >got.out 2>got.err
    status=$?
    expect "--png over a writable file in a read-only folder: the folder named" eval \
      '[[ $status == 1 && $(cat closed/w-1.png) == old ]] && grep -qxF "job2pdf: closed/w-1.png: cannot replace it: its folder is not writable" got.err'
    chmod 755 closed
    printf old >anyone/mode.pdf
    chmod 2775 anyone/mode.pdf
    run -o anyone/mode.pdf "$sample"
    expect "-o keeps every mode bit of the file it replaces, set-group-ID too" \
      eval '[[ $status == 0 && $(stat -c %a anyone/mode.pdf) == 2775 ]] && cmp -s anyone/mode.pdf a.pdf'
    if [[ $(id -u) == 0 ]]; then
      printf old >anyone/theirs.pdf
      chown nobody:"$(id -g nobody)" anyone/theirs.pdf
      chmod 640 anyone/theirs.pdf
      run -o anyone/theirs.pdf "$sample"
      expect "-o as root over another's file: its owner, group and mode stay" \
        eval '[[ $status == 0 && $(stat -c %u:%g:%a anyone/theirs.pdf) == "$(id -u nobody):$(id -g nobody):640" ]]'
      printf old >anyone/roots.pdf
      chmod 644 anyone/roots.pdf
      "${as_user[@]}" "$job2pdf" -o anyone/roots.pdf "$sample" >got.out 2>got.err
      status=$?
      expect "-o as nobody over root's 0644 file in a folder anyone writes: refused" \
        eval '[[ $status == 1 && $(cat anyone/roots.pdf) == old && $(stat -c %u anyone/roots.pdf) == 0 ]]'
    fi
  fi

  # A file-size limit (SIGXFSZ) and an error message into a closed pipe
  # (SIGPIPE) end job2pdf by their signals, as before, and leave no
  # temporary file. The pipe's reader is gone before job2pdf writes.
  if ((on_node)); then
    skip "SIGXFSZ and SIGPIPE leave no temporary file" "node: no signals"
  else
    rm -f .limit* .pipe*
    (
      ulimit -f 4
      exec "$job2pdf" -o limit.pdf "$sample"
    ) 2>/dev/null
    status=$?
    left=$(find . -maxdepth 1 -name '.limit*' -printf '%f\n')
    expect "a file-size limit: SIGXFSZ, no temporary file, no output" \
      eval '[[ $status == 153 && -z $left && ! -e limit.pdf ]]'
    printf 'sttjob c sttpage p a4 unitdef i trnsl 0 81840\nwhat\n' >broken.job
    { sleep 0.3; "$job2pdf" -o pipe.pdf broken.job; } 2>&1 | true
    status=${PIPESTATUS[0]}
    left=$(find . -maxdepth 1 -name '.pipe*' -printf '%f\n')
    expect "an error told into a closed pipe: no temporary file" eval '[[ -z $left && ! -e pipe.pdf ]]'
  fi

  # Memory runs out (ulimit -v) at limits that fail the reader, the page
  # threads, the compressor or the start, on 1 to 15 threads, over 350 pages:
  # every run writes the whole PDF or says it ran out of memory, with status 1
  # and no file left. The limits lie above the least under which job2pdf
  # loads and starts at all (its libraries' own start is not its to mend).
  # AddressSanitizer reserves more address space than any limit allows.
  if [[ ${#runner[@]} -gt 0 ]]; then
    skip "out of memory: a message, status 1, no file" "ulimit -v limits the emulator"
  elif grep -q __asan_init "$job2pdf"; then
    skip "out of memory: a message, status 1, no file" "AddressSanitizer's address space"
  else
    { printf 'sttjob c '
      for ((i = 0; i < 175; i++)); do tail -c +10 "$sample" | head -c -8; done
      printf 'endjob\r\n'; } >big.job
    bad=()
    declare -A messages=()
    low=4000 high=2000000
    while ((high - low > 250)); do
      mid=$(((low + high) / 2))
      # (The shell's word on a start that aborts goes to /dev/null too.)
      if { (ulimit -v $mid; exec "$job2pdf" --version) >/dev/null 2>&1; } 2>/dev/null; then
        high=$mid
      else
        low=$mid
      fi
    done
    for more in 0 500 1000 2000 3000 8000 36000 44000 52000 100000 144000; do
      limit=$((high + more))
      for threads in 1 2 4 15; do
        mkdir -p memory
        (ulimit -v $limit; exec "$job2pdf" -j $threads -o memory/o.pdf big.job) 2>got.err
        status=$?
        last=$(tail -n 1 got.err)
        if [[ $status == 1 && $last == "job2pdf: "*"out of memory" && -z $(ls -A memory) ]]; then
          messages[${last#job2pdf: }]=1
        elif [[ ! ($status == 0 && -s memory/o.pdf && ! -s got.err) ]]; then
          bad+=("-v $limit -j $threads: status $status, $last, left: $(ls -A memory)")
        fi
        rm -rf memory
      done
    done
    if [[ ${#bad[@]} == 0 && ${#messages[@]} -gt 0 ]]; then
      pass "out of memory: a message, status 1, no file ($(printf '"%s" ' "${!messages[@]}"))"
    else
      printf '%s\n' "${bad[@]}"
      fail "out of memory: a message, status 1, no file"
    fi
  fi

  # Signals mid-render: one page is in the temporary file and job2pdf waits
  # for the rest of its input (a FIFO held open). SIGKILL leaves the file,
  # named as the manual says (a long name cut and hashed).
  # A signal ignored when this script started stays ignored in job2pdf, as
  # it should (a background job of a script starts with SIGINT ignored).
  ignored=$(awk '/^SigIgn:/ {print $2}' /proc/$$/status 2>/dev/null)
  mkfifo slow.fifo
  page='sttjob c sttpage p a4 unitdef i trnsl 0 81840 image 0 0 30 30 1 -8 <FF> endpage 1\n'
  while read -r sig want target; do
    if ((on_node)); then
      skip "SIG$sig mid-render" "node reads no FIFO by name"
      continue
    fi
    if [[ -n $ignored ]] && (((16#$ignored >> ($(kill -l "$sig") - 1)) & 1)); then
      skip "SIG$sig mid-render" "ignored since this script started"
      continue
    fi
    rm -f .sig*
    exec 3<>slow.fifo
    printf '%b' "$page" >&3
    set -m # a script's background job would ignore SIGINT
    "$job2pdf" -o "$target" slow.fifo 2>got.err &
    pid=$!
    set +m
    for ((i = 0; i < 200; i++)); do
      [[ -n $(find . -maxdepth 1 -name '.sig*' -size +0) ]] && break
      sleep 0.05
    done
    kill -s "$sig" "$pid"
    for ((i = 0; i < 200; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -s KILL "$pid" 2>/dev/null && echo "SIG$sig did not end job2pdf"
    wait "$pid" 2>/dev/null
    status=$?
    exec 3>&-
    left=$(find . -maxdepth 1 -name '.sig*' -printf '%f\n')
    if [[ $sig == KILL ]]; then
      form="\.${target:0:238}~[0-9a-f]{8}\.[A-Za-z0-9]{6}"
      [[ ${#left} -le 255 && $left =~ ^$form$ ]] && rm -f "$left" && left=
    fi
    if [[ $status == "$want" && -z $left && ! -e $target ]]; then
      pass "SIG$sig mid-render: exit $want, no temporary file"
    else
      echo "status $status, wanted $want; left: $left"
      fail "SIG$sig mid-render: exit $want, no temporary file" got.err
    fi
  done <<END
TERM 143 sig.pdf
INT 130 sig.pdf
HUP 129 sig.pdf
QUIT 131 sig.pdf
USR1 138 sig.pdf
ALRM 142 sig.pdf
KILL 137 sig$(printf 'n%.0s' {1..248}).pdf
END
else
  skip "devices, FIFOs, links, modes and signals" "POSIX files"
fi

# --- the command line

run --help
expect "--help" eval '[[ $status == 0 ]] && grep -q "^Usage: job2pdf " got.out'
run --version
expect "--version" eval '[[ $status == 0 && $(cat got.out) == "job2pdf $version" ]]'
# Into a full disk or a closed standard output they fail, as any output does.
if [[ $posix == 1 && $on_node == 0 ]]; then
  for args in --help --version; do
    "$job2pdf" $args >/dev/full 2>got.err
    status=$?
    expect "$args on /dev/full: message, status 1" eval '[[ $status == 1 ]] &&
      grep -qx "job2pdf: standard output: cannot write: No space left on device" got.err'
    "$job2pdf" $args >&- 2>got.err
    status=$?
    expect "$args on a closed standard output: message, status 1" eval '[[ $status == 1 ]] &&
      grep -qx "job2pdf: standard output: cannot write: Bad file descriptor" got.err'
  done
else
  skip "--help and --version on /dev/full and a closed standard output" "POSIX devices"
fi
try='Try '\''job2pdf --help'\'' for more information.\n'
check "an unknown option" 2 "job2pdf: unrecognized option '-x'\njob2pdf: $try" -x "$sample"
check "-o without its value" 2 "job2pdf: option '-o' needs a value\njob2pdf: $try" -o
check "an unknown --compress mode" 2 \
  "job2pdf: --compress: 'zip' is not one of flate, flate-best, jbig2\njob2pdf: $try" --compress zip "$sample"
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
  SOURCE_DATE_EPOCH=$epoch check "SOURCE_DATE_EPOCH $epoch: a PDF cannot be dated" 1 \
    "job2pdf: SOURCE_DATE_EPOCH '$epoch' is not a number of seconds from 0 to 253402300799\n" \
    -o x.pdf "$sample"
done
expect "no PDF after it" test ! -e x.pdf
SOURCE_DATE_EPOCH=soon check "SOURCE_DATE_EPOCH is not read for PNG files" 0 "" \
  --png 'epoch-%d.png' "$sample"

# --- metadata and --pages

# Info and XMP alike: the default title, any Unicode text, ( ) \ and & < > ".
run -o meta.pdf --title 'Δοκιμή (1) \ 試験 😀' --author 'Zoë & <Co> "x"' --subject 'a)b' \
  --keywords 'rec2job, ü' --creator 'make (1)' "$sample"
TZ=UTC pdfinfo meta.pdf >got.info
expect "the metadata options, as pdfinfo reads them" eval '[[ $status == 0 ]] &&
  grep -qx "Title: *Δοκιμή (1) \\\\ 試験 😀" got.info && grep -qx "Author: *Zoë & <Co> \"x\"" got.info &&
  grep -qx "Subject: *a)b" got.info && grep -qx "Keywords: *rec2job, ü" got.info &&
  grep -qx "Creator: *make (1)" got.info'
expect "and in the XMP, escaped for XML" \
  grep -aq '<dc:creator><rdf:Seq><rdf:li>Zoë &amp; &lt;Co&gt; &quot;x&quot;</rdf:li>' meta.pdf
expect "the default title is the first job's file name" \
  grep -qx 'Title: *sample.out' <(pdfinfo sample.pdf)
expect "or standard input" grep -qx 'Title: *standard input' <(pdfinfo b.pdf)
check "--title '' leaves the sample's title empty" 0 "" -o untitled.pdf --title '' "$sample"
for bad in $'\x01' $'a\x1b[0m'; do
  check "--title $(printf %q "$bad")" 2 \
    "job2pdf: --title: the text is not UTF-8, or holds control characters\njob2pdf: $try" \
    --title "$bad" "$sample"
done
# Wine makes its arguments UTF-16 from the locale's encoding, node makes them
# text: a byte that is not UTF-8 does not get through.
if ((on_node)); then
  skip "--author with bytes that are not UTF-8" "node's arguments are text"
elif [[ $posix == 1 ]]; then
  for bad in $'\xff' $'\xc0\x80' $'\xed\xa0\x80' $'Zo\xc3'; do
    check "--author '$(printf %q "$bad")'" 2 \
      "job2pdf: --author: the text is not UTF-8, or holds control characters\njob2pdf: $try" \
      --author "$bad" "$sample"
  done
fi

# Pages counted over all jobs; a PNG keeps its page's number.
run -o pages.pdf --pages 2,4- "$sample" "$sample"
expect "--pages 2,4- of two jobs gives pages 2 and 4" \
  test "$status" = 0 -a "$(pdfinfo pages.pdf | awk '/^Pages:/ {print $2}')" = 2
pdftoppm -r 240 -mono pages.pdf picked
expect "they are the pages asked for" eval '"$pixels" pbm page-02.png >own.pbm &&
  cmp -s own.pbm picked-1.pbm && cmp -s own.pbm picked-2.pbm'
run --png 'sel-%d.png' --pages -1,3 "$sample" "$sample"
expect "PNG files keep their page's number" \
  test "$status" = 0 -a -f sel-1.png -a -f sel-3.png -a ! -e sel-2.png -a ! -e sel-4.png
for list in '' 0 3-2 1,,2 a 2-5x ' 1' 99999999999999999999; do
  check "--pages '$list'" 2 \
    "job2pdf: --pages: '$list' is not a list of pages such as 2-5,8,10-\njob2pdf: $try" \
    --pages="$list" "$sample"
done
check "--pages naming no page of the input" 1 \
  "job2pdf: --pages: '3-' names no page of the input, which has 2 pages\n" \
  -o nopage.pdf --pages 3- "$sample"
expect "leaves no PDF" test ! -e nopage.pdf
check "a PNG series with --pages stops naming the pages it wrote" 1 \
  'job2pdf: bad.job:5: unknown word "foo"\njob2pdf: the PNG series stops at page 2: no page was written\n' \
  --png 'badsel-%d.png' --pages 2 bad.job

# --- --jobs: the same bytes and the same errors on any number of threads

# Each case: the options, then the files it writes. The bands, the sample and
# two jobs in one input, and a job of many short pages, some blank; the same
# with a digit that is not hexadecimal on its 25th page, which a page thread
# reads while the pages after it are read too; standard input, a pipe of the
# two jobs in one input.
short_job() {
  awk -v bad="$1" 'BEGIN {
    printf "sttjob c\n"
    for (p = 0; p < 40; p++) {
      printf "sttpage p a4 unitdef i trnsl 0 81840\n"
      if (p % 3 != 1) printf "image %d %d 30 30 2 -8 <%02X%s>\n", 30 * p, -240 * p, p + 1,
        p == bad ? "G0" : sprintf("%02X", 255 - p)
      printf "endpage 1\n"
    }
    printf "endjob\n"
  }'
}
short_job -1 >short.job
short_job 24 >late.job
same=1
((one_thread)) && same=skipped
while [[ $same != skipped ]] && read -r name files args; do
  for jobs in 1 2 3 8; do
    mkdir -p "j$jobs"
    read -r -a argv <<<"$args"
    (cd "j$jobs" && "$job2pdf" --jobs "$jobs" "${argv[@]}" < <(cat ../twice.job) >/dev/null 2>got.err
      echo "$?" >>got.err)
  done
  for jobs in 2 3 8; do
    for f in $files got.err; do
      [[ ! -e j1/$f && ! -e j$jobs/$f ]] || cmp -s "j1/$f" "j$jobs/$f" ||
        { same=0; echo "$name: $f differs at --jobs $jobs"; }
    done
  done
  rm -rf j1 j2 j3 j8
done <<END
pdf out.pdf -o out.pdf ../bands.job ../twice.job ../short.job
pages out.pdf -o out.pdf --pages 2,5-9,30- ../short.job ../bands.job
best out.pdf -o out.pdf --compress flate-best ../short.job ../twice.job
png p-2.png p-3.png p-41.png p-44.png --png p-%d.png --pages 2-3,41- ../bands.job ../short.job ../twice.job
dpi p-1.png p-2.png p-17.png --png p-%d.png --dpi 60 ../short.job ../bands.job
both out.pdf p-1.png p-40.png -o out.pdf --png p-%d.png --dpi 100 ../short.job
bad out.pdf -o out.pdf ../short.job ../bad.job
badpng p-40.png p-41.png --png p-%d.png ../short.job ../bad.job
missing out.pdf -o out.pdf ../short.job ../missing.job
late out.pdf -o out.pdf ../twice.job ../late.job
latepng p-3.png p-28.png p-29.png --png p-%d.png --pages 3,28- ../twice.job ../late.job
stdin out.pdf -o out.pdf ../bands.job - ../short.job
stdinpng p-1.png p-4.png p-5.png --png p-%d.png --pages 4- - ../late.job
END
if [[ $same == skipped ]]; then
  skip "--jobs 1, 2, 3 and 8 write the same bytes and say the same" "$threads_missing"
else
  expect "--jobs 1, 2, 3 and 8 write the same bytes and say the same" test "$same" = 1
fi
thread_counts=(1 3)
((one_thread)) && thread_counts=(1)
for jobs in "${thread_counts[@]}"; do
  check "--jobs $jobs: an error mid-job after 40 pages" 1 \
    'job2pdf: bad.job:5: unknown word "foo"\njob2pdf: the PNG series stops at page 42: pages 1 to 41 were written\n' \
    --jobs "$jobs" --png 'mid-%d.png' short.job bad.job
  expect "--jobs $jobs: the pages before it are written" \
    test -f mid-41.png -a ! -e mid-42.png
  rm -f mid-*.png
  if [[ -w /dev/full ]]; then
    "$job2pdf" --jobs "$jobs" short.job >/dev/full 2>got.err
    status=$?
    expect "--jobs $jobs: a write error on standard output, exit 1" \
      eval '[[ $status == 1 ]] && grep -qx "job2pdf: standard output: cannot write: No space left on device" got.err'
  fi
done
for jobs in 0 257 x ''; do
  check "--jobs '$jobs'" 2 \
    "job2pdf: --jobs: '$jobs' is not a number of threads from 1 to 256\njob2pdf: $try" \
    --jobs="$jobs" "$sample"
done

# --- PDF/A-1b, by Apache PDFBox's Preflight

preflight_jars=(pdfbox2 preflight xmpbox fontbox2 commons-logging javax.activation jaxb-api)
classpath=''
for jar in "${preflight_jars[@]}"; do
  [[ -f /usr/share/java/$jar.jar ]] && classpath+=/usr/share/java/$jar.jar:
done
if command -v java >/dev/null && [[ $classpath == *preflight.jar* ]]; then
  # The sample, the band-heavy job, several text pages from two jobs, pages
  # with clipped bands and a blank one, the metadata in many scripts, and
  # --compress flate-best and jbig2.
  for pdf in sample.pdf bands.pdf twice.pdf clip.pdf meta.pdf pages.pdf untitled.pdf best.pdf \
    jbig2.pdf; do
    java -cp "$classpath" org.apache.pdfbox.preflight.Validator_A1b "$pdf" >got.err 2>&1
    expect "$pdf is PDF/A-1b to Preflight" grep -q "is a valid PDF/A-1b file" got.err
  done
else
  skip "PDF/A-1b checks by Preflight" \
    "no java or PDFBox Preflight (apt-get install libpdfbox2-java libactivation-java libjaxb-api-java default-jre-headless)"
fi

finish
