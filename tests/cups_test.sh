#!/usr/bin/env bash
# The printing filter, through the printing system's own typing and a real
# print server.
#
#   cups_test.sh FILTER TYPES CONVS REC2JOB JOB2PDF PIXELS REC2PDF
#
# First the filter on its own (arguments, standard input, messages, a file
# that is not a stream), then cupsfilter's typing of files by name and first
# bytes, then a cupsd of the test's own: its configuration, spool, cache,
# state and logs in the scratch folder, a private socket, browsing off, and a
# ServerBin whose filter/ holds the system's filters and this one. A cups-pdf
# queue writes its PDFs into the scratch folder; printed streams must come out
# with the pages of rec2job's log and the pictures of job2pdf's own PDF.
#
# CUPS passes the PDF on through PostScript and Ghostscript, which redraws
# it: the pages are compared at 240 dpi (one dot a pixel), and a black pixel
# of either counts as matched when the other has one within a pixel each way.
# Ghostscript's A4 is 842 points tall where job2pdf's is 841.89 (one row at
# 240 dpi), and it rounds each band's place to its device grid otherwise than
# poppler does, so that a band may come out one row or column over; within
# that, at most 1 in 100 of a page's black pixels may be missing or added
# (at a band's ends, where its width in pixels rounds). Measured: the
# sample's pages match pixel for pixel after the best shift of the whole page;
# pages of random bands differ that way in 1.8% of their black pixels, and
# with the tolerance of one pixel in 0 to 0.13%.
#
# The server part needs root (cups-pdf runs only as root, and cupsd then runs
# the filters as lp, as on an installed system); without root, cupsd or
# cups-pdf it is skipped with a line, unless REC2JOB_REQUIRE_CUPS is set (CI).
# cups-pdf reads its configuration from /etc/cups only: the queue's file
# there, /etc/cups/cups-pdf-QUEUE.conf, is removed at the end with the rest.
set -u
filter=$1
types=$2
convs=$3
rec2job=$4
job2pdf=$5
pixels=$6
rec2pdf=$7
source "$(dirname "$0")/cli_harness.sh"

source_dir=$(cd "$(dirname "$0")/.." && pwd)
sample=$source_dir/examples/sample.rec
chmod 755 "$work"

# The programs and the filter as installed under a prefix, where the filter
# user reaches them whatever folder the build is in; the filter is run
# through a link, as a prefix install is linked into the printing system.
mkdir -p prefix/bin prefix/lib/cups/filter
cp "$rec2job" "$job2pdf" "$rec2pdf" prefix/bin/
cp "$filter" prefix/lib/cups/filter/
chmod 755 prefix/bin/* prefix/lib/cups/filter/recstreamtopdf
ln -s "$work/prefix/lib/cups/filter/recstreamtopdf" recstreamtopdf

# A stream with a few pages of bands, line feeds and skips; the band bytes
# are pseudo-random but the same in every run.
make_stream() {
  local page band i seed=12345 bytes
  for page in 1 2 3; do
    printf 'LF LF SS 00120'
    for band in 1 2 3 4 5 6 7 8; do
      printf 'IS 00048'
      bytes=
      for ((i = 0; i < 48; i++)); do
        seed=$(((seed * 1103515245 + 12345) % 2147483648))
        bytes+=$(printf '\\%03o' $(((seed >> 16) % 256)))
      done
      printf "$bytes"
      printf 'LF '
    done
    [[ $page == 3 ]] || printf 'FF '
  done
}
make_stream >BANDS.DAT
cp "$sample" SAMPLE.DAT

# ---- The filter on its own. The PDFs compared byte for byte carry the
# same date only with a fixed one.
export SOURCE_DATE_EPOCH=1700000000
./recstreamtopdf 7 user 'Sample' 1 '' SAMPLE.DAT >file.pdf 2>file.err
status=$?
"$rec2job" SAMPLE.DAT 2>/dev/null | "$job2pdf" --title Sample >own.pdf 2>/dev/null
if [[ $status == 0 ]] && cmp -s file.pdf own.pdf; then
  pass "a file becomes job2pdf's PDF of rec2job's job, titled"
else
  fail "a file becomes job2pdf's PDF of rec2job's job, titled" file.err
fi
printf 'INFO: Convert Start : Sample\nINFO: page 1\nINFO: page 2\nINFO: Convert End   : Sample\n' >want.err
if cmp -s file.err want.err; then
  pass "rec2job's log comes out as INFO: lines, a page a line, naming the document by its title"
else
  fail "rec2job's log comes out as INFO: lines, a page a line, naming the document by its title" file.err
fi
# A long page list still comes out in lines the printing system keeps
# whole, every page in turn; a title cannot add a line of its own.
for ((i = 0; i < 1200; i++)); do printf 'LF FF '; done >LONG.DAT
./recstreamtopdf 7 user $'Long\nERROR: forged' 1 '' LONG.DAT >long.pdf 2>long.err
long_ok=$?
grep -q -v '^INFO: ' long.err && long_ok=1
awk 'length($0) > 1000 { long = 1 } END { exit !long }' long.err && long_ok=1
[[ $(grep -c '^INFO: page ' long.err) == 1201 ]] && grep -qx 'INFO: page 1201' long.err || long_ok=1
grep -qx 'INFO: Convert Start : Long?ERROR: forged' long.err || long_ok=1
if [[ $long_ok == 0 ]]; then
  pass "a long page list in short INFO: lines; a title's line break is no line"
else
  fail "a long page list in short INFO: lines; a title's line break is no line" long.err
fi
./recstreamtopdf 7 user 'Sample' 1 '' <SAMPLE.DAT >stdin.pdf 2>stdin.err
if [[ $? == 0 ]] && cmp -s stdin.pdf own.pdf; then
  pass "standard input without a file"
else
  fail "standard input without a file" stdin.err
fi
# Cases that fail: status 1, nothing on standard output, the reason as an
# ERROR: line.
printf 'Hello\n' >text.dat
: >empty.dat
printf 'LF IS 00004\377' >short.dat
printf 'ISSUES: none open\n' >issues.txt
# The cases with a file name of "<" take it on standard input.
while IFS='|' read -r name want args; do
  read -r -a words <<<"$args"
  if [[ ${words[-1]} == '<'* ]]; then
    ./recstreamtopdf "${words[@]:0:${#words[@]}-1}" <"${words[-1]#<}" >bad.pdf 2>bad.err
  else
    ./recstreamtopdf "${words[@]}" >bad.pdf 2>bad.err
  fi
  status=$?
  if [[ $status == 1 && ! -s bad.pdf ]] && grep -q -- "$want" bad.err; then
    pass "$name"
  else
    fail "$name (status $status)" bad.err
  fi
done <<'EOF'
not a stream|^ERROR: recstreamtopdf: the document is not a command record stream|7 user t 1 x text.dat
an empty file|^ERROR: recstreamtopdf: the document is not a command record stream (no record)|7 user t 1 x empty.dat
a text that starts as a band start|^ERROR: recstreamtopdf: the document is not a command record stream (a field that is not a number at offset 0)|7 user t 1 x issues.txt
such a text on standard input|^ERROR: recstreamtopdf: the document is not a command record stream (a field that is not a number at offset 0)|7 user t 1 x <issues.txt
a missing file|^ERROR: recstreamtopdf: cannot read missing.dat|7 user t 1 x missing.dat
too few arguments|^Usage: recstreamtopdf job-id user title copies options \[file\]|7 user t 1
EOF
# A title that is not UTF-8 loses its stray bytes rather than failing.
./recstreamtopdf 7 user $'Caf\xe9 menu' 1 '' SAMPLE.DAT >latin.pdf 2>latin.err
if [[ $? == 0 ]] && pdfinfo latin.pdf 2>/dev/null | grep -q '^Title: *Caf menu$'; then
  pass "a title that is not UTF-8"
else
  fail "a title that is not UTF-8" latin.err
fi
# A form by name from the forms folder (job2pdf's own PDF serves as one);
# a name that is a path, or names no form, fails the job.
mkdir -p forms
cp own.pdf forms/letterhead.pdf
# The forms themselves only where job2pdf reads them (REC2JOB_BUILD_FORMS,
# from CMake); the names are the filter's to check either way.
if [[ ${REC2JOB_BUILD_FORMS:-OFF} != ON ]]; then
  skip "a form by name under the pages" "this build of job2pdf reads no forms"
else
while IFS='|' read -r name options job2pdf_options; do
  read -r -a extra <<<"$job2pdf_options"
  REC2JOB_FORMS=$work/forms ./recstreamtopdf 7 user 'Sample' 1 "$options" SAMPLE.DAT >form.pdf 2>form.err
  status=$?
  "$rec2job" SAMPLE.DAT 2>/dev/null |
    "$job2pdf" --title Sample --form "$work/forms/letterhead.pdf" "${extra[@]}" >own-form.pdf 2>/dev/null
  if [[ $status == 0 ]] && cmp -s form.pdf own-form.pdf; then
    pass "$name"
  else
    fail "$name (status $status)" form.err
  fi
done <<'EOF'
rec2job-form=NAME: the folder's NAME.pdf under the pages|job-uuid=x rec2job-form=letterhead number-up=1|
with rec2job-form-pages and rec2job-form-offset|rec2job-form-pages=2,1 rec2job-form=letterhead rec2job-form-offset=1,-1.5|--form-pages 2,1 --offset 1,-1.5
EOF
REC2JOB_FORMS=$work/forms ./recstreamtopdf 7 user t 1 "rec2job-form=letterhead rec2job-form-pages=9" \
  SAMPLE.DAT >bad.pdf 2>bad.err
if [[ $? == 1 && ! -s bad.pdf ]] && grep -q "^ERROR: job2pdf: .*letterhead.pdf: has no page 9" bad.err; then
  pass "a form page the form lacks fails the job, with job2pdf's reason"
else
  fail "a form page the form lacks fails the job, with job2pdf's reason" bad.err
fi
fi
while IFS='|' read -r name form want; do
  REC2JOB_FORMS=$work/forms ./recstreamtopdf 7 user t 1 "rec2job-form=$form" SAMPLE.DAT >bad.pdf 2>bad.err
  status=$?
  if [[ $status == 1 && ! -s bad.pdf ]] && grep -qF -- "$want" bad.err; then
    pass "$name"
  else
    fail "$name (status $status)" bad.err
  fi
done <<'EOF'
a form's name that is a path|../forms/letterhead|ERROR: recstreamtopdf: rec2job-form: '../forms/letterhead' is not a form's name
an absolute path|/etc/passwd|is not a form's name
a hidden name|.letterhead|is not a form's name
a form not in the folder|invoice|ERROR: recstreamtopdf: rec2job-form: no form 'invoice' (
EOF

# The text layer through the option rec2job-text: the PDF job2pdf --text
# makes; a language list of other characters prints without the layer,
# with a warning.
if "$rec2job" SAMPLE.DAT 2>/dev/null | "$job2pdf" --title Sample --text=eng >text.pdf 2>text.err; then
  while IFS='|' read -r name options want warning; do
    ./recstreamtopdf 7 user 'Sample' 1 "$options" SAMPLE.DAT >got.pdf 2>got.err
    status=$?
    if [[ $status == 0 ]] && cmp -s got.pdf "$want" &&
      { [[ -z $warning ]] || grep -qx -- "$warning" got.err; } && ! grep -q '^ERROR' got.err; then
      pass "$name"
    else
      fail "$name (status $status)" got.err
    fi
  done <<'EOF_CASES'
rec2job-text=eng among other options|media=A4 rec2job-text=eng sides=one-sided|text.pdf|
rec2job-text alone means English|rec2job-text|text.pdf|
the last rec2job-text counts|rec2job-text=e;g rec2job-text=eng|text.pdf|
rec2job-text=false|rec2job-text=false|own.pdf|
a language list of other characters|rec2job-text=eng;rm|own.pdf|WARNING: recstreamtopdf: rec2job-text=eng;rm is not language names (letters, digits, _ and +): no text layer
an empty language list|rec2job-text= media=A4|own.pdf|WARNING: recstreamtopdf: rec2job-text= is not language names (letters, digits, _ and +): no text layer
a language list ending in +|rec2job-text=eng+|own.pdf|WARNING: recstreamtopdf: rec2job-text=eng+ is not language names (letters, digits, _ and +): no text layer
EOF_CASES
  ./recstreamtopdf 7 user 'Sample' 1 'rec2job-text=xx_missing' SAMPLE.DAT >got.pdf 2>got.err
  if [[ $? == 1 && ! -s got.pdf ]] && grep -q "^ERROR: job2pdf: --text: cannot load the language data for 'xx_missing'" got.err; then
    pass "a language that is not installed fails the job"
  else
    fail "a language that is not installed fails the job" got.err
  fi
else
  skip "the text layer through rec2job-text" "job2pdf has no text layer or no English data here"
fi
# ---- Typing: by name and first bytes, never a .DAT that is not a stream.
cupsfilter=$(command -v cupsfilter || echo /usr/sbin/cupsfilter)
server=$(command -v cupsd || echo /usr/sbin/cupsd)
need_cups() {
  skip "$1" "$2"
  if [[ -n ${REC2JOB_REQUIRE_CUPS:-} ]]; then
    fail "$1: REC2JOB_REQUIRE_CUPS is set"
  fi
}
if [[ ! -x $cupsfilter || ! -x $server ]]; then
  need_cups "the print server" "cups is not installed: apt-get install cups cups-filters printer-driver-cups-pdf"
  finish
  exit
fi

root=$work/cups
mkdir -p "$root"/{etc,bin/filter,bin/backend,data/mime,spool/tmp,cache,state,log,out,cups-pdf}
for d in /usr/lib/cups/*; do
  [[ ${d##*/} == filter || ${d##*/} == backend ]] || ln -s "$d" "$root/bin/"
done
# The system's filters and MIME files by link, but for this package's own,
# which may be installed too: the built ones stand in their place, as copies
# and links of the test's, so that nothing here writes through a link into
# the system's folders.
for f in /usr/lib/cups/filter/*; do
  [[ ${f##*/} == recstreamtopdf ]] || ln -s "$f" "$root/bin/filter/"
done
ln -s "$work/prefix/lib/cups/filter/recstreamtopdf" "$root/bin/filter/"
for b in cups-pdf ipp; do
  [[ -e /usr/lib/cups/backend/$b ]] && ln -s "/usr/lib/cups/backend/$b" "$root/bin/backend/"
done
for d in /usr/share/cups/*; do
  [[ ${d##*/} == mime ]] || ln -s "$d" "$root/data/"
done
for f in /usr/share/cups/mime/*; do
  [[ ${f##*/} == rec2job.types || ${f##*/} == rec2job.convs ]] || ln -s "$f" "$root/data/mime/"
done
cp "$types" "$convs" "$root/data/mime/"
cat >"$root/etc/cups-files.conf" <<EOF
ServerRoot $root/etc
ServerBin $root/bin
DataDir $root/data
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
EOF
cat >"$root/etc/cupsd.conf" <<EOF
Listen $root/cups.sock
Browsing Off
BrowseLocalProtocols none
WebInterface No
LogLevel debug
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

printf 'LF ' >lower.dat
printf 'IE ' >mixed.Dat
printf 'DW ' >upper.REC
printf 'LF ' >other.bin
printf 'ISSUES: none open\n' >ISSUES.DAT
printf 'LF is a text\n' >letters.dat
printf 'IS 00004\377\377\377\377IE ' >band.rec
while read -r file want; do
  got=$("$cupsfilter" -c "$root/etc/cups-files.conf" --list-filters -m application/pdf "$file" 2>&1 | head -n 1)
  if [[ ($want == stream && $got == recstreamtopdf) || ($want == other && $got != recstreamtopdf) ]]; then
    pass "typing: $file is $want"
  else
    fail "typing: $file is $want (first filter: $got)"
  fi
done <<'EOF'
SAMPLE.DAT stream
BANDS.DAT stream
lower.dat stream
mixed.Dat stream
upper.REC stream
band.rec stream
text.dat other
ISSUES.DAT other
letters.dat other
empty.dat other
other.bin other
EOF

# ---- A print server of our own.
if [[ $(id -u) != 0 ]]; then
  need_cups "the print server" "not root: cups-pdf runs only as root"
  finish
  exit
fi
if [[ ! -e /usr/lib/cups/backend/cups-pdf || ! -e /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ]]; then
  need_cups "the print server" "cups-pdf is not installed: apt-get install printer-driver-cups-pdf"
  finish
  exit
fi
chown root:lp "$root/spool"
chmod 0710 "$root/spool"
chmod 1777 "$root/spool/tmp"
queue=rec2job_test_$$
pdf_conf=/etc/cups/cups-pdf-$queue.conf
cat >"$pdf_conf" <<EOF
Out $root/out
AnonDirName $root/out
Spool $root/cups-pdf
Log $root/log
Grp root
EOF
"$server" -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" >"$root/log/cupsd.out" 2>&1 &
server_pid=$!
# The server, its queue's file and the scratch folder go, however the test ends.
# (and the IPP printer and its bus below, once started).
helper_pids=()
trap 'kill "$server_pid" "${helper_pids[@]}" 2>/dev/null; wait "$server_pid" 2>/dev/null; rm -f "$pdf_conf"; rm -rf "$work"' EXIT
export CUPS_SERVER=$root/cups.sock
# Until it answers (at most 20 s); lpstat -r says "not running" with status 0.
for ((i = 0; i < 200; i++)); do
  lpstat -r 2>/dev/null | grep -q 'is running' && break
  sleep 0.1
done
if lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
  >lpadmin.out 2>&1; then
  pass "a cups-pdf queue on a private cupsd"
else
  fail "a cups-pdf queue on a private cupsd" lpadmin.out "$root/log/cupsd.out" "$root/log/error_log"
  finish
  exit
fi

# print NAME LP-ARGS...: prints and waits (at most 60 s) for the job to end
# (to leave the queue, or to be stopped for a filter's failure, which keeps
# it there); sets job to its number.
# The queue is $print_queue when set.
print() {
  local name=$1 queue=${print_queue:-$queue}
  shift
  local out
  out=$(lp -d "$queue" -o media=A4 "$@" 2>&1)
  job=$(sed -n "s/^request id is $queue-\([0-9]*\) .*/\1/p" <<<"$out")
  if [[ -z $job ]]; then
    fail "$name: lp did not take it: $out"
    return 1
  fi
  for ((i = 0; i < 600; i++)); do
    # Done only when the server says so: a query that fails under load is
    # no answer.
    lpstat -W completed -o "$queue" 2>/dev/null | grep -q "^$queue-$job " && return 0
    grep -q "\[Job $job\] Job stopped due to filter errors" "$root/log/error_log" && return 0
    sleep 0.1
  done
  grep "\[Job $job\]" "$root/log/error_log" | tail -n 30 >job.log
  fail "$name: job $job did not end within 60 s" job.log
  return 1
}
# The PDF that cups-pdf wrote for job $job.
job_pdf() { ls "$root"/out/*"job_$job.pdf" 2>/dev/null | head -n 1; }

# same_pages NAME STREAM PDF: the PDF has the pages of rec2job's log for the
# stream, each the picture of job2pdf's own rendering within the tolerance.
same_pages() {
  local name=$1 stream=$2 pdf=$3 pages want p black differ
  want=$("$rec2job" "$stream" 2>&1 >/dev/null | grep -o '\[[0-9]*' | wc -l)
  pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  if [[ $pages != "$want" ]]; then
    fail "$name: $pages pages, rec2job's log has $want"
    return
  fi
  "$rec2job" "$stream" 2>/dev/null | "$job2pdf" >"$name-own.pdf"
  pdftoppm -r 240 -mono "$name-own.pdf" "$name-own"
  pdftoppm -r 240 -mono "$pdf" "$name-cups"
  for ((p = 1; p <= pages; p++)); do
    black=$("$pixels" black "$name-own-$p.pbm")
    differ=$("$pixels" differ "$name-own-$p.pbm" "$name-cups-$p.pbm")
    if ((differ * 100 > black || black == 0)); then
      fail "$name: page $p: $differ of $black black pixels have no match"
      return
    fi
  done
  pass "$name: $pages pages, the pictures of job2pdf's"
}

for stream in SAMPLE.DAT BANDS.DAT; do
  if print "$stream" -t "$stream" "$stream"; then
    pdf=$(job_pdf)
    if [[ -n $pdf ]]; then
      same_pages "$stream" "$stream" "$pdf"
    else
      fail "$stream: no PDF from the queue" "$root/log/error_log"
    fi
  fi
done
if print "standard input, typed by -o document-format" \
  -o document-format=application/x-rec2job-stream <SAMPLE.DAT; then
  pdf=$(job_pdf)
  [[ -n $pdf ]] && same_pages stdin SAMPLE.DAT "$pdf" || fail "standard input: no PDF"
fi
# A file that is not a stream, sent as one: the job is stopped with the
# filter's message, and nothing of it is printed (cups-pdf still makes a
# file of the empty output: one page without a mark).
if print "a broken stream" -o document-format=application/x-rec2job-stream text.dat; then
  pdf=$(job_pdf)
  grep "\[Job $job\]" "$root/log/error_log" >job.log
  marks=0
  if [[ -n $pdf ]]; then
    pdftoppm -r 60 -mono "$pdf" broken
    for page in broken-*.pbm; do
      [[ -e $page ]] && marks=$((marks + $("$pixels" black "$page")))
    done
  fi
  if grep -q '^E .*recstreamtopdf: the document is not a command record stream' job.log &&
    grep -q '^E .*Job stopped due to filter errors' job.log && [[ $marks == 0 ]]; then
    pass "a broken stream stops its job with the filter's ERROR: line, nothing printed"
  else
    tail -n 30 job.log >job.tail
    fail "a broken stream stops its job with the filter's ERROR: line, nothing printed ($marks marks)" job.tail
  fi
  cancel "$queue-$job" 2>/dev/null
fi

# ---- A driverless IPP Everywhere queue (lpadmin -m everywhere) on a printer
# that ippeveprinter simulates on a loopback port: the stream's pages reach
# it, in a format it takes, as many as rec2job's log has. ippeveprinter
# will not start without a system bus to register on, even with
# registration off, so it gets a private one.
ipp_printer=$(command -v ippeveprinter || echo /usr/sbin/ippeveprinter)
if [[ ! -x $ipp_printer ]] || ! command -v dbus-daemon >/dev/null || ! command -v ipptool >/dev/null; then
  need_cups "an IPP Everywhere queue" "no ippeveprinter, ipptool or dbus-daemon: apt-get install cups-ipp-utils dbus"
  finish
  exit
fi
mkdir -p "$root/ipp"
chmod 0777 "$root/ipp"
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/dbus.out" 2>&1
helper_pids+=("$(sed -n 2p "$root/dbus.out")")
port=$((20000 + $$ % 20000))
DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p "$root/dbus.out") "$ipp_printer" -n localhost -p "$port" -r off \
  -f application/pdf,image/pwg-raster -d "$root/ipp" -k rec2job_ipp >"$root/log/ipp.out" 2>&1 &
helper_pids+=($!)
ipp_uri=ipp://localhost:$port/ipp/print
for ((i = 0; i < 100; i++)); do
  ipptool -q "$ipp_uri" get-printer-attributes.test 2>/dev/null && break
  sleep 0.1
done
print_queue=${queue}_ipp
if lpadmin -p "$print_queue" -E -v "$ipp_uri" -m everywhere >lpadmin.out 2>&1; then
  pass "an IPP Everywhere queue on ippeveprinter"
  if print "SAMPLE.DAT on the IPP printer" -t SAMPLE.DAT SAMPLE.DAT; then
    # What the printer kept of the job: a PDF, or PWG raster (a header a page).
    got=$(ls "$root"/ipp/*/* "$root"/ipp/* 2>/dev/null | grep -E '\.(pdf|pwg)$' | head -n 1)
    want=$("$rec2job" SAMPLE.DAT 2>&1 >/dev/null | grep -o '\[[0-9]*' | wc -l)
    pages=
    case $got in
    *.pdf)
      # A4 as the queue was asked for, not scaled onto the printer's default.
      pages=$(pdfinfo "$got" 2>/dev/null | sed -n 's/^Pages: *//p')
      pdfinfo "$got" 2>/dev/null | grep -q '^Page size: *595.276 x 841.89 pts' || pages="$pages, not A4"
      ;;
    *.pwg) pages=$(grep -a -o 'PwgRaster' "$got" | wc -l) ;;
    esac
    if [[ -n $got && $pages == "$want" ]]; then
      pass "the IPP printer gets the stream's $want pages (${got##*.})"
    else
      ls -lR "$root/ipp" >ipp.list
      fail "the IPP printer gets the stream's $want pages (got ${pages:-nothing}: ${got:-no file})" \
        ipp.list "$root/log/ipp.out"
    fi
  fi
else
  fail "an IPP Everywhere queue on ippeveprinter" lpadmin.out "$root/log/ipp.out"
fi
finish
