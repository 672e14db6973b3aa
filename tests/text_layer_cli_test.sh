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
# words TRUTH GOT: the share of TRUTH's words that GOT holds, ignoring case
# and punctuation, in per cent.
words() {
  python3 - "$1" "$2" <<'PY'
import collections, re, sys
def words(path):
    found = (re.sub(r"[^0-9a-z]", "", w.lower()) for w in open(path).read().split())
    return collections.Counter(w for w in found if w)
truth, got = words(sys.argv[1]), words(sys.argv[2])
print(100 * sum((truth & got).values()) // sum(truth.values()))
PY
}

"$job2pdf" --text --sidecar side.txt -o text.pdf "$sample" 2>got.err
status=$?
if [[ $status == 0 ]]; then pass "--text renders the sample"; else fail "--text renders the sample" got.err; fi
pdftotext text.pdf text.txt
csplit -s -z -f page text.txt $'/\f/' '{*}' 2>/dev/null
# The floor is what the engine reads of this font today (bench/README.md).
for p in 1 2; do
  got=page0$((p - 1))
  [[ -f $got ]] || got=/dev/null
  rate=$(words "truth$p.txt" "$got")
  if ((rate >= 85)); then pass "page $p: $rate% of the words found"; else fail "page $p: $rate% of the words found" "$got"; fi
done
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
