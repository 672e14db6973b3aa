#!/usr/bin/env bash
# The text layer of job2pdf --text: the bundled sample's words, which its
# generator (examples/make_sample.cpp) draws in a printer's bitmap font, found
# by pdftotext in reading order and over their dots; the PDF still PDF/A-1b
# to Preflight; a page of noise with no words; the sidecar; the messages for
# languages that are wrong or missing.
#
#   text_layer_cli_test.sh JOB2PDF REC2JOB
#
# Needs pdftotext (poppler-utils), python3 and the English language data
# (tesseract-ocr-eng); skipped with a line without the data.
set -uo pipefail

job2pdf=$(realpath "$1")
rec2job=$(realpath "$2")
source_dir=$(realpath "${REC2JOB_SOURCE:-$(dirname "$0")/..}")
sample=$source_dir/examples/sample.out

# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"
export SOURCE_DATE_EPOCH=1700000000

if ! "$job2pdf" --text -o probe.pdf /dev/null 2>probe.err && grep -q "language data" probe.err; then
  skip "the text layer" "no English language data (apt-get install tesseract-ocr-eng)"
  finish
  exit
fi

# The words of the sample's two pages, in reading order.
cat >truth1.txt <<'TEXT'
Print Room Report Week 12
The print room ran on all five days of the week. Most work came
in on Thursday, when the quarterly statements went out; Friday
was the quietest day. Every job was printed on the day it came in.
Jobs printed 412 Pages printed 4015 Busiest day Thursday, 1240 pages Paper used 9 reams of A4
Pages printed per day 1240 1000 815 702 640 618 500 0 Mon Tue Wed Thu Fri
Statements for April go out on Thursday 16 April.
Print room report, week 12 - page 1 of 2
TEXT
cat >truth2.txt <<'TEXT'
Jobs by Department
Department Jobs Pages Share Accounts 96 1606 40% Sales 121 964 24% Stores 58 602 15%
Personnel 44 401 10% Post room 93 442 11% Total 412 4015 100%
Accounts sent the most pages, nearly all of them statements.
Paper in stock: 3 reams of A4. Next delivery on Monday.
Checked by:
Print room report, week 12 - page 2 of 2
TEXT
pages=$source_dir/tests/support/text_pages.py
# words TRUTH GOT: the share of TRUTH's words that GOT holds, ignoring case
# and punctuation, in per cent; rates TRUTH GOT: that, the share of the
# digits of the numbers found whole, and of the words in TRUTH's order.
rates() { python3 "$pages" words "$1" "$2"; }
words() { rates "$1" "$2" | cut -d ' ' -f 1; }
# read_page NAME TRUTH GOT WORDS DIGITS: GOT holds at least WORDS per cent of
# TRUTH's words and DIGITS per cent of its digits. The floors are what the
# engine reads of each page with margin (bench/README.md).
read_page() {
  local w d o
  read -r w d o < <(rates "$2" "$3")
  if ((w >= $4 && d >= $5)); then
    pass "$1: $w% of the words, $d% of the digits found"
  else
    fail "$1: $w% of the words, $d% of the digits found (floors $4% and $5%)" "$3"
  fi
}

"$job2pdf" --text --sidecar side.txt -o text.pdf "$sample" 2>got.err
status=$?
if [[ $status == 0 ]]; then pass "--text renders the sample"; else fail "--text renders the sample" got.err; fi
pdftotext text.pdf text.txt
csplit -s -z -f page text.txt $'/\f/' '{*}' 2>/dev/null
read_page "sample page 1" truth1.txt page00 95 88
read_page "sample page 2" truth2.txt page01 94 88
if tr '\n' ' ' <text.txt | grep -q "The print room ran on all five days of the week. Most work came in on Thursday"; then
  pass "the words come in reading order"
else
  fail "the words come in reading order" text.txt
fi

# The heading's first word, "Print", is drawn from dot (200, 174) of the
# sheet, 6 dots a font dot: 150 dots wide and, with the line's descenders,
# 48 high, at 0.3 point a dot. Its box covers those dots and little more
# (poppler adds a descent below the line).
pdftotext -bbox -f 1 -l 1 text.pdf boxes.html
if python3 - boxes.html <<'PY'; then pass "a word's box lies over its dots"; else fail "a word's box lies over its dots" boxes.html; fi
import re, sys
words = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                   open(sys.argv[1]).read())
x0, y0, x1, y1 = next(map(float, w[:4]) for w in words if w[4] == "Print")
sys.exit(0 if abs(x0 - 60) < 2 and abs(x1 - 105) < 2 and 50 < y0 < 54 and 66 < y1 < 74 else 1)
PY

# Pages the test draws, of known words: the sample's printer font solid and
# as a dot-matrix printer draws it, with a ruled table of figures; and a
# common font (DejaVu Sans at 10, 8 and 14 points, rasterised at 240 dpi by
# Ghostscript).
# text_page NAME: NAME.rec's page recognised: its words in NAME.txt, its PDF
# NAME.pdf.
text_page() { "$rec2job" "$1.rec" >"$1.job" 2>/dev/null && "$job2pdf" --text --sidecar "$1.txt" -o "$1.pdf" "$1.job"; }
python3 "$pages" bitmap "$source_dir" bitmap.rec bitmap.truth
if text_page bitmap; then
  read_page "the printer font's page" bitmap.truth bitmap.txt 88 75
else
  fail "the printer font's page renders" bitmap.txt
fi
# "Invoice" is drawn from dot (200, 198) of the sheet, 3 dots a font dot:
# 108 dots wide and 21 high to the baseline, at 0.3 point a dot.
pdftotext -bbox bitmap.pdf bitmap.html
if python3 "$pages" box bitmap.html Invoice 60 59.4 92.4 66.6; then
  pass "a printed word's box lies over its dots"
else
  fail "a printed word's box lies over its dots" bitmap.html
fi

font=/usr/share/fonts/truetype/dejavu
if command -v gs >/dev/null && [[ -f $font/DejaVuSans.ttf ]]; then
  cat >common.ps <<'PS'
/y 760 def
/line { 72 y moveto show /y y 16 sub def } def
/DejaVuSans findfont 10 scalefont setfont
(Invoice 20407 of 10 March 2026 for account 300815.) line
(Order 7009 left the north store on 30 June at 08:40.) line
(Boxes 1024 and 2048 were counted by the night staff.) line
(Pack my box with five dozen liquor jugs, then weigh it.) line
(The sum of 100 and 900 is 1000; half of 600 is 300.) line
/DejaVuSans findfont 8 scalefont setfont
(Small print: 4015 pages, 1240 on Thursday, 9 reams of A4.) line
/DejaVuSans findfont 14 scalefont setfont
(Heading of the second part) line
showpage
PS
  sed -n 's/^(\(.*\)) line$/\1/p' common.ps >common.truth
  gs -q -dNOPAUSE -dBATCH -dSAFER -sFONTPATH=$font -sDEVICE=pbmraw -r240 -g1984x2806 \
    -sOutputFile=common.pbm common.ps && python3 "$pages" pbm common.pbm common.rec
  if text_page common; then
    read_page "the common font's page" common.truth common.txt 98 99
  else
    fail "the common font's page renders" common.txt
  fi
  if (($(rates common.truth common.txt | cut -d ' ' -f 3) >= 95)); then
    pass "the common font's words come in reading order"
  else
    fail "the common font's words come in reading order" common.txt
  fi
  # "Invoice" starts at 72 points, its capital 7.3 points high on the
  # baseline at 760 (ascent 7.6 over the baseline in the 10-point font).
  pdftotext -bbox common.pdf common.html
  if python3 "$pages" ink common.html common.pbm && python3 "$pages" box common.html Invoice 72 74.5 106.5 82; then
    pass "every word's box lies over ink"
  else
    fail "every word's box lies over ink" common.html
  fi
else
  skip "the common font's page" "no Ghostscript or DejaVu Sans (apt-get install ghostscript fonts-dejavu-core)"
fi

# The sidecar: the same words, a form feed after each page.
if [[ $(tr -cd '\f' <side.txt | wc -c) == 2 ]] && grep -q "Jobs by Department" side.txt &&
  (($(words truth1.txt side.txt) >= 50)); then
  pass "--sidecar writes the words, page by page"
else
  fail "--sidecar writes the words, page by page" side.txt
fi

# A page of noise: bands of random dots, no words, no failure.
python3 -c "
import random, sys
random.seed(5)
band = lambda: b'SS 00100IS 01500' + bytes(random.getrandbits(8) for _ in range(1500)) + b'IE LF '
sys.stdout.buffer.write(b''.join(band() for _ in range(40)))" >noise.rec
"$rec2job" noise.rec >noise.job 2>/dev/null
if "$job2pdf" --text --sidecar noise.txt -o noise.pdf noise.job 2>got.err &&
  [[ $(pdftotext noise.pdf - | tr -d ' \n\f') == "" && $(cat noise.txt) == $'\f' ]]; then
  pass "a page of noise has no words"
else
  fail "a page of noise has no words" got.err noise.txt
fi

# PDF/A-1b, by Apache PDFBox's Preflight, with and without words on a page.
classpath=''
for jar in pdfbox2 preflight xmpbox fontbox2 commons-logging javax.activation jaxb-api; do
  [[ -f /usr/share/java/$jar.jar ]] && classpath+=/usr/share/java/$jar.jar:
done
if command -v java >/dev/null && [[ $classpath == *preflight.jar* ]]; then
  for pdf in text.pdf noise.pdf; do
    java -cp "$classpath" org.apache.pdfbox.preflight.Validator_A1b "$pdf" >got.err 2>&1
    if grep -q "is a valid PDF/A-1b file" got.err; then pass "$pdf is PDF/A-1b to Preflight"; else fail "$pdf is PDF/A-1b to Preflight" got.err; fi
  done
else
  skip "PDF/A-1b checks by Preflight" "no java or PDFBox Preflight"
fi

# Wrong command lines, and languages that are not installed.
while IFS='|' read -r name want message args; do
  read -r -a argv <<<"$args"
  "$job2pdf" "${argv[@]}" -o bad.pdf "$sample" >/dev/null 2>got.err
  status=$?
  if [[ $status == "$want" ]] && grep -q -- "$message" got.err && [[ ! -e bad.pdf ]]; then
    pass "$name"
  else
    fail "$name (status $status)" got.err
  fi
done <<'CASES'
a language name of other characters|2|is not language names|--text=e;g
an empty language|2|is not language names|--text=eng+
--sidecar without --text|2|--sidecar goes with --text|--sidecar side2.txt
a language not installed|1|cannot load the language data for 'xx_missing'|--text=xx_missing
CASES

finish
