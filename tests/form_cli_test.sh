#!/usr/bin/env bash
# Command-line tests of job2pdf --form: forms made here (hand-written PDF,
# and Ghostscript's ps2pdf for text in an embedded font) drawn under a job's
# pages, rendered by poppler, MuPDF and Ghostscript at 240 dpi: the form's
# pixels where the job's dots are white, the dots black on top, the form
# pages the rules choose, --offset and the scaling of another page size;
# PDF/A-1b to PDFBox's Preflight where it is promised, refusals with their
# reasons where not, and the messages for bad forms, with no output left.
#
#   form_cli_test.sh JOB2PDF PIXELS
#
# PIXELS is the test helper job2pdf_pixels. Needs qpdf and pdftoppm; mutool,
# gs, ps2pdf and Preflight (see job2pdf_cli_test.sh) are used where present.
# REC2JOB_RUNNER runs job2pdf through an emulator, as in job2pdf_cli_test.sh.
set -uo pipefail

job2pdf=$(realpath "$1")
pixels=$(realpath "$2")
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
export WINEDEBUG=-all LC_ALL=C SOURCE_DATE_EPOCH=1700000000

sums_file=$(dirname "$(realpath "$0")")/form_expected.sha256
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

if [[ ${#runner[@]} -gt 0 ]]; then
  printf '#!/bin/sh\nexec %s"$@"\n' "$(printf '%q ' "${runner[@]}" "$job2pdf" --jobs 1)" >run-job2pdf
  printf '#!/bin/sh\nexec %s"$@"\n' "$(printf '%q ' "${runner[@]}" "$pixels")" >run-pixels
  chmod +x run-job2pdf run-pixels
  job2pdf=$PWD/run-job2pdf
  pixels=$PWD/run-pixels
fi
for tool in qpdf pdftoppm; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done
# run and check (cli_harness.sh) run job2pdf.
tested=job2pdf

# --- forms written by hand

# make_pdf OUT OBJECT...: a PDF of the objects, numbered from 1 (the first
# is the catalog), with its cross-reference table.
make_pdf() {
  local out=$1 n=0 offsets=() body obj o
  shift
  body=$'%PDF-1.4\n'
  for obj in "$@"; do
    n=$((n + 1))
    offsets+=("${#body}")
    body+="$n 0 obj"$'\n'"$obj"$'\nendobj\n'
  done
  local xref=${#body}
  body+="xref"$'\n'"0 $((n + 1))"$'\n'"0000000000 65535 f "$'\n'
  for o in "${offsets[@]}"; do body+=$(printf '%010d 00000 n ' "$o")$'\n'; done
  body+="trailer"$'\n'"<< /Size $((n + 1)) /Root 1 0 R >>"$'\n'"startxref"$'\n'"$xref"$'\n%%EOF\n'
  printf '%s' "$body" >"$out"
}
# stream TEXT [DICT]: a stream object holding TEXT.
stream() { printf '<< %s/Length %d >>\nstream\n%s\nendstream' "${2:-}" "${#1}" "$1"; }
# form_pdf OUT RESOURCES PAGE_KEYS OBJECTS -- CONTENT...: a form of one page
# for each CONTENT, A4 unless PAGE_KEYS has a /MediaBox; OBJECTS (a count)
# more objects follow the pages' from object 3, which RESOURCES may name.
form_pdf() {
  local out=$1 res=$2 keys=$3 extra=$4 objects=() kids='' i n
  shift 5
  n=$#
  [[ $keys == */MediaBox* ]] || keys+=' /MediaBox [0 0 595.2 841.8]'
  for ((i = 0; i < n; i++)); do kids+="$((3 + extra + 2 * i)) 0 R "; done
  objects+=('<< /Type /Catalog /Pages 2 0 R >>' "<< /Type /Pages /Kids [$kids] /Count $n >>")
  for ((i = 0; i < extra; i++)); do objects+=("${extra_objects[i]}"); done
  for content in "$@"; do
    objects+=("<< /Type /Page /Parent 2 0 R /Resources $res $keys /Contents $((${#objects[@]} + 2)) 0 R >>"
      "$(stream "$content")")
  done
  make_pdf "$out" "${objects[@]}"
}
extra_objects=()
# A grey box (x 200-600, y 406-806 in 240-dpi pixels from the top left) and
# a black rule; the boxes' and rules' colour is half grey, 0.5 g.
box='0.5 g 60 600 120 120 re f 0 G 2 w 50 50 m 545 50 l S'
form_pdf rules.pdf '<< >>' '' 0 -- "$box"
form_pdf rgb.pdf '<< >>' '' 0 -- '1 0 0 rg 60 600 120 120 re f 0 0.5 0 RG 4 w 50 50 m 545 50 l S'
form_pdf letter.pdf '<< >>' '/MediaBox [0 0 612 792]' 0 -- '0.5 g 0 0 612 792 re f'
form_pdf group.pdf '<< >>' '/Group << /S /Transparency /CS /DeviceRGB >>' 0 -- "$box"
form_pdf clear.pdf '<< /ExtGState << /GS1 << /Type /ExtGState /ca 0.5 >> >> >>' '' 0 -- \
  "/GS1 gs $box"
form_pdf helvetica.pdf '<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>' \
  '' 0 -- 'BT /F1 24 Tf 72 720 Td (Hello) Tj ET'
extra_objects=("$(stream '40C0C040>' '/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode ')")
form_pdf image.pdf '<< /XObject << /Im1 3 0 R >> >>' '' 1 -- 'q 120 0 0 120 60 600 cm /Im1 Do Q'
extra_objects=()
# Four pages, each with its box in a column of its own: page k's at x
# 120 k points (pixels 400 k to 400 k + 100), y 600 to 630 points.
form_pdf four.pdf '<< >>' '' 0 -- '0.5 g 120 600 30 30 re f' '0.5 g 240 600 30 30 re f' \
  '0.5 g 360 600 30 30 re f' '0.5 g 480 600 30 30 re f'
make_pdf nopages.pdf '<< /Type /Catalog /Pages 2 0 R >>' '<< /Type /Pages /Kids [] /Count 0 >>'
# Resources that nest 300 arrays deep through references, and 200 deep.
chain() {
  local depth=$1 i
  extra_objects=()
  for ((i = 0; i < depth; i++)); do extra_objects+=("[$((4 + i)) 0 R]"); done
  extra_objects+=('0')
  form_pdf "$2" '<< /Chain 3 0 R >>' '' $((depth + 1)) -- "$box"
}
chain 300 deep.pdf
chain 200 nested.pdf
extra_objects=()

# The job: pages with a black 16 x 16 dot square at dots 500 to 515 each way.
square=$(printf 'FF%.0s' $(seq 32))
square_job() {
  local i
  printf 'sttjob c'
  for ((i = 0; i < $1; i++)); do
    printf ' sttpage p a4 unitdef i trnsl 0 81840\nimage 15000 -12660 30 30 16 -16 <%s>\nendpage 1' "$square"
  done
  printf ' endjob\n'
}
square_job 1 >one.job
square_job 5 >five.job

# pixel FILE.pgm X Y: the grey value of one pixel of a raw PGM.
pixel() {
  local header comments
  comments=$(head -c 200 "$1" | head -n 4 | grep -ac '^#')
  header=$(head -n $((3 + comments)) "$1" | wc -c)
  od -An -tu1 -j $((header + $3 * 1984 + $2)) -N1 "$1" | tr -d ' '
}
# render PDF PAGE RENDERER: the page as a 240-dpi grey PGM, page.pgm.
render() {
  rm -f page*.pgm
  case $3 in
    poppler) pdftoppm -r 240 -gray -f "$2" -l "$2" -singlefile "$1" page ;;
    mupdf) mutool draw -q -r 240 -c gray -o page.pgm "$1" "$2" 2>/dev/null ;;
    ghostscript) gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r240 -dFirstPage="$2" \
      -dLastPage="$2" -sOutputFile=page.pgm "$1" ;;
  esac
}
renderers=(poppler)
command -v mutool >/dev/null && renderers+=(mupdf)
command -v gs >/dev/null && renderers+=(ghostscript)
[[ ${#renderers[@]} == 3 ]] || skip "MuPDF and Ghostscript renderings" "mutool or gs missing"
# near VALUE WANT: within 3 of each other (the renderers round grey apart).
near() { (($1 - $2 <= 3 && $2 - $1 <= 3)); }

# --- the form under the marks

check "a form under one page" 0 '' -o rules-out.pdf --form rules.pdf one.job
expect "the PDF with a form passes qpdf --check" qpdf --check rules-out.pdf >/dev/null
for r in "${renderers[@]}"; do
  render rules-out.pdf 1 "$r"
  expect "$r: the dots black on top of the form" test "$(pixel page.pgm 508 508)" = 0
  expect "$r: the form's grey where the dots are white" near "$(pixel page.pgm 300 700)" 127
  expect "$r: white where neither is" test "$(pixel page.pgm 1000 1000)" = 255
  expect "$r: the form's rule" test "$(pixel page.pgm 1000 2639)" -lt 64
done
run -o plain.pdf one.job
expect "no form: the page has only its mask" eval '! grep -q "/F Do" plain.pdf && grep -q "/F Do" rules-out.pdf'

# Which of the four boxes a page of the output shows (1 to 4), 0 for none.
form_page_of() {
  local k found=0
  for k in 1 2 3 4; do
    near "$(pixel page.pgm $((400 * k + 50)) 750)" 127 && found=$((found * 10 + k))
  done
  echo "$found"
}
# The rules over five pages of a four-page form: the form page under each.
while read -r rule want; do
  args=(--form four.pdf)
  [[ $rule != - ]] && args+=(--form-pages "$rule")
  # Under node a file job2pdf made is read-only (emscripten's own umask).
  rm -f four-out.pdf
  run -o four-out.pdf "${args[@]}" five.job
  got=''
  for p in 1 2 3 4 5; do
    render four-out.pdf "$p" poppler
    got+=$(form_page_of)
  done
  expect "--form-pages ${rule/#-/(default)}: form pages $want under pages 1 to 5" \
    test "$status" = 0 -a "$got" = "$want"
done <<'EOF'
- 11111
first 11111
3 33333
1,2 12222
4,3 43333
odd-even 12121
cycle 12341
EOF
for rule in 0 x 1, ,2 1,2,3 odd cycle2 1234567; do
  check "--form-pages '$rule' is refused" 2 \
    "job2pdf: --form-pages: '$rule' is not first, a page number N, A,B, odd-even or cycle\njob2pdf: Try 'job2pdf --help' for more information.\n" \
    --form four.pdf --form-pages "$rule" -o x.pdf one.job
done
check "--form-pages without --form" 2 \
  "job2pdf: --form-pages goes with --form\njob2pdf: Try 'job2pdf --help' for more information.\n" \
  --form-pages 1,2 -o x.pdf one.job
check "a form page that does not exist" 1 "job2pdf: rules.pdf: has no page 2, only 1 page\n" \
  --form rules.pdf --form-pages 1,2 -o x.pdf one.job
check "odd-even on a form of one page" 1 "job2pdf: rules.pdf: has no page 2, only 1 page\n" \
  --form rules.pdf --form-pages odd-even -o x.pdf one.job
expect "no output after a refused form" test ! -e x.pdf

# --offset: 2.54 mm is 24 dots at 240 dpi; DX to the right, DY down.
while read -r offset x y; do
  rm -f offset.pdf
  run -o offset.pdf --form rules.pdf --offset "$offset" one.job
  render offset.pdf 1 poppler
  expect "--offset $offset: the square's corner at $x,$y" \
    eval '[[ $status == 0 && $(pixel page.pgm $x $y) == 0 ]] &&
      near $(pixel page.pgm $((x - 1)) $y) 127 && near $(pixel page.pgm $x $((y - 1))) 127'
done <<'EOF'
2.54,0 524 500
0,2.54 500 524
-2.54,-5.08 476 452
EOF
for offset in 1 1,x 101,0 0,-100.5 ,1 1,; do
  check "--offset '$offset' is refused" 2 \
    "job2pdf: --offset: '$offset' is not DX,DY in millimetres, each from -100 to 100, such as 1.5,-2\njob2pdf: Try 'job2pdf --help' for more information.\n" \
    --form rules.pdf --offset "$offset" -o x.pdf one.job
done
check "--offset without --form" 2 \
  "job2pdf: --offset goes with --form\njob2pdf: Try 'job2pdf --help' for more information.\n" \
  --offset 1,1 -o x.pdf one.job

# A Letter page, 612 x 792 points, scaled by 595.2/612 to the sheet's width
# and centred: 770.3 points high, 35.8 points (119 pixels) white above and
# below.
run -o letter-out.pdf --form letter.pdf one.job
for r in "${renderers[@]}"; do
  render letter-out.pdf 1 "$r"
  expect "$r: a Letter form scaled to the width, white above and below" \
    eval '[[ $(pixel page.pgm 992 110) == 255 && $(pixel page.pgm 992 2696) == 255 &&
      $(pixel page.pgm 992 130) -lt 200 && $(pixel page.pgm 1 1403) -lt 200 &&
      $(pixel page.pgm 1982 1403) -lt 200 && $(pixel page.pgm 992 2676) -lt 200 ]]'
done

# A grey image: its samples 0x40 and 0xC0 in the box's four quarters.
run -o image-out.pdf --form image.pdf one.job
for r in "${renderers[@]}"; do
  render image-out.pdf 1 "$r"
  expect "$r: the form's grey image" \
    eval 'near $(pixel page.pgm 300 500) 64 && near $(pixel page.pgm 500 700) 64 &&
      near $(pixel page.pgm 300 700) 192'
done

# Text in an embedded font, by Ghostscript.
if command -v ps2pdf >/dev/null; then
  cat >text.ps <<'EOF'
%!PS
<< /PageSize [595.2 841.8] >> setpagedevice
/NimbusSans-Bold findfont 48 scalefont setfont
72 720 moveto (INVOICE) show
showpage
EOF
  ps2pdf text.ps text.pdf
  run -o text-out.pdf --form text.pdf one.job
  expect "a form with text in an embedded font" test "$status" = 0 -a ! -s got.err
  pdftoppm -r 240 -mono -x 240 -y 380 -W 900 -H 120 -singlefile text-out.pdf text-crop
  expect "the form's text is drawn" test "$("$pixels" black text-crop.pbm)" -gt 5000
else
  skip "a form with text" "no ps2pdf (ghostscript)"
fi

# --- PDF/A-1b: colour, transparency, fonts

run -o rgb-out.pdf --form rgb.pdf one.job
expect "a form in RGB colour takes an sRGB output intent" \
  eval '[[ $status == 0 ]] && grep -q "/OutputConditionIdentifier (sRGB)" rgb-out.pdf'
expect "a grey form keeps the grey output intent" grep -q "/OutputConditionIdentifier (Gray)" rules-out.pdf
run -o group-out.pdf --form group.pdf one.job
expect "an opaque form's transparency group is dropped" \
  eval '[[ $status == 0 ]] && ! grep -q Transparency group-out.pdf'
check "partial transparency is refused" 1 \
  "job2pdf: clear.pdf: is partly transparent (ca 0.5), which PDF/A-1 forbids; flatten the form's transparency first (or write plain PDF: --no-pdfa)\n" \
  --form clear.pdf -o x.pdf one.job
check "a font not embedded is refused, by name" 1 \
  "job2pdf: helvetica.pdf: uses the font Helvetica, which is not embedded; PDF/A needs every font in the file (or write plain PDF: --no-pdfa)\n" \
  --form helvetica.pdf -o x.pdf one.job
expect "no output after a refused form" test ! -e x.pdf
check "--no-pdfa takes a transparent form" 0 '' --no-pdfa --form clear.pdf -o clear-out.pdf one.job
render clear-out.pdf 1 poppler
expect "--no-pdfa: the transparent box drawn at half strength" near "$(pixel page.pgm 300 700)" 191
expect "--no-pdfa: the metadata claims no PDF/A" \
  eval '! grep -q pdfaid clear-out.pdf && grep -q pdfaid rules-out.pdf'
check "--no-pdfa takes a font not embedded" 0 '' --no-pdfa --form helvetica.pdf -o helv-out.pdf one.job

preflight_jars=(pdfbox2 preflight xmpbox fontbox2 commons-logging javax.activation jaxb-api)
classpath=''
for jar in "${preflight_jars[@]}"; do
  [[ -f /usr/share/java/$jar.jar ]] && classpath+=/usr/share/java/$jar.jar:
done
if command -v java >/dev/null && [[ $classpath == *preflight.jar* ]]; then
  valid=(rules-out.pdf four-out.pdf offset.pdf letter-out.pdf image-out.pdf rgb-out.pdf group-out.pdf)
  [[ -f text-out.pdf ]] && valid+=(text-out.pdf)
  for pdf in "${valid[@]}"; do
    java -cp "$classpath" org.apache.pdfbox.preflight.Validator_A1b "$pdf" >got.err 2>&1
    expect "$pdf is PDF/A-1b to Preflight" grep -q "is a valid PDF/A-1b file" got.err
  done
else
  skip "PDF/A-1b checks by Preflight" "no java or PDFBox Preflight"
fi

# --- bad forms: a message before any output, and no file left

echo 'not a PDF' >text.pdf.txt
truncate -s 100M big.pdf
printf '%%PDF-1.4\n' >>big.pdf
qpdf --encrypt secret owner 256 -- rules.pdf locked.pdf
qpdf --encrypt '' owner 256 -- rules.pdf owner-only.pdf
head -c 300 rules.pdf >cut.pdf
mkdir folder.pdf
while IFS='|' read -r form message; do
  check "$form: $message" 1 "job2pdf: $form: $message\n" --form "$form" -o bad.pdf one.job
  expect "$form: no output" test ! -e bad.pdf
done <<'EOF'
text.pdf.txt|is not a PDF file
big.pdf|is 100 MiB; a form may be at most 32 MiB
locked.pdf|is encrypted; decrypt it first (qpdf --decrypt)
owner-only.pdf|is encrypted; decrypt it first (qpdf --decrypt)
nopages.pdf|has no pages
deep.pdf|nests its objects more than 256 deep
missing.pdf|cannot open: No such file or directory
EOF
check "a folder as a form" 1 "job2pdf: folder.pdf: cannot open: Is a directory\n" --form folder.pdf -o bad.pdf one.job
run --form cut.pdf -o bad.pdf one.job
expect "a form cut short: refused with qpdf's reason" \
  eval '[[ $status == 1 && ! -e bad.pdf ]] && grep -q "^job2pdf: cut.pdf: " got.err'
check "a deep but bounded graph is read" 0 '' --form nested.pdf -o nested-out.pdf one.job
# A damaged table: qpdf rebuilds it, and says so.
sed 's/^startxref$/startxrof/' rules.pdf >damaged.pdf
run --form damaged.pdf -o damaged-out.pdf one.job
expect "a damaged form is repaired, with a warning" \
  eval '[[ $status == 0 && -s damaged-out.pdf ]] && grep -q "^job2pdf: damaged.pdf: warning: damaged, repaired by qpdf: " got.err'
check "--form with only PNG files" 2 \
  "job2pdf: --form draws under the PDF's pages, not the PNG files: name the PDF with -o\njob2pdf: Try 'job2pdf --help' for more information.\n" \
  --form rules.pdf --png 'p%d.png' one.job

# --- the same bytes on every target: the PDFs above on the forms made here
# (the last rule and offset of their loops), against form_expected.sha256.
check_sums "$sums_file" "${FORM_WRITE_SUMS:-}" \
  "# job2pdf's PDF bytes on the forms of form_cli_test.sh (SOURCE_DATE_EPOCH=1700000000),
# the same on every architecture. Made by the x86-64 release build (the PDF names the version):
#   FORM_WRITE_SUMS=\$PWD/tests/form_expected.sha256 ctest --preset release -R form_cli" \
  rules-out.pdf four-out.pdf offset.pdf letter-out.pdf image-out.pdf rgb-out.pdf group-out.pdf \
  clear-out.pdf damaged-out.pdf

finish
