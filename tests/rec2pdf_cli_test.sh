#!/usr/bin/env bash
# Command-line tests of rec2pdf: its PDF and log against rec2job piped into
# job2pdf, output names, the stream rule, exit statuses, the manifest and its
# resumption after kill -9, an array's parts and their report, several
# files side by side, and the hot folder through real inotify.
#
#   rec2pdf_cli_test.sh REC2PDF REC2JOB JOB2PDF
#
# REC2JOB_RUNNER runs the programs through an emulator (qemu-user for a
# Linux cross build, wine64 for the Windows one). A thread does not start
# under qemu-user (see job2pdf_cli_test.sh): there the programs run on one
# processor (taskset), where rec2pdf starts none, and the tests of several
# files side by side and of the hot folder (whose signals and inotify are
# the emulator's) are left to the machine's own build, as are the hot
# folder's under wine.
set -uo pipefail

rec2pdf=$(realpath "$1")
rec2job=$(realpath "$2")
job2pdf=$(realpath "$3")
source_dir=$(realpath "${REC2JOB_SOURCE:-$(dirname "$0")/..}")
sample=$source_dir/examples/sample.rec
read -r -a runner <<<"${REC2JOB_RUNNER:-}"
export WINEDEBUG=-all

# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

native=1
posix=1
[[ ${#runner[@]} -gt 0 ]] && native=0
[[ $rec2pdf == *.exe ]] && posix=0
[[ $posix == 0 ]] && export LC_ALL=C.UTF-8
if ((!native)); then
  for name in rec2pdf rec2job job2pdf; do
    # Under qemu-user one processor: rec2pdf then starts no thread, and
    # job2pdf is told so.
    pre=() extra=()
    [[ ${runner[0]} == *qemu-* ]] && pre=(taskset -c 0)
    [[ ${runner[0]} == *qemu-* && $name == job2pdf ]] && extra=(-j 1)
    printf '#!/bin/sh\nexec %s"$@"\n' "$(printf '%q ' "${pre[@]}" "${runner[@]}" "${!name}" "${extra[@]}")" >"$work/run-$name"
    chmod +x "$work/run-$name"
    printf -v "$name" %s "$work/run-$name"
  done
  "$rec2pdf" --version >/dev/null 2>&1 </dev/null
fi

export SOURCE_DATE_EPOCH=1700000000

# reference FILE TITLE OUT: the PDF of rec2job piped into job2pdf.
reference() {
  "$rec2job" "$1" 2>/dev/null | "$job2pdf" --title "$2" "${@:4}" >"$3"
}
# A few small streams: form feeds, skips, bands.
make_streams() { # FOLDER COUNT
  local i
  mkdir -p "$1"
  for ((i = 1; i <= $2; i++)); do
    printf 'LF SS 00%03dIS 00004\x81\x42\xff\x18FF LF IS 00002\xaa\x55' "$i" >"$1/s$i.DAT"
  done
}

# ---- bytes: the PDF and the log, as rec2job | job2pdf makes them
mkdir bytes && cp "$sample" bytes/A.DAT && make_streams bytes 2
"$rec2pdf" --log bytes/A.DAT bytes/s1.DAT bytes/s2.DAT >got.out 2>got.err
status=$?
ok=1
for f in A s1 s2; do
  reference "bytes/$f.DAT" "$f.DAT" "ref-$f.pdf"
  cmp -s "ref-$f.pdf" "bytes/$f.pdf" || ok=0
  (cd bytes && "$rec2job" "$f.DAT" 2>"../ref-$f.log" >/dev/null) || true
done
expect "each stream's PDF is rec2job | job2pdf --title NAME, byte for byte" \
  test "$status" == 0 -a "$ok" == 1 -a ! -s got.err
# The log names the file as it was given.
"$rec2job" bytes/A.DAT 2>ref-A.log >/dev/null
expect "--log keeps rec2job's log beside the PDF" cmp -s ref-A.log bytes/A.log
mkdir opts && cp "$sample" opts/A.DAT
"$rec2pdf" --compress jbig2 --author 'Zoë Ng' --title March opts/A.DAT 2>got.err
"$rec2job" opts/A.DAT 2>/dev/null | "$job2pdf" --compress jbig2 --author 'Zoë Ng' --title March >ref-opts.pdf
expect "job2pdf's output options pass through" cmp -s ref-opts.pdf opts/A.pdf
# A file alone and after others: the same PDF (each is a run of its own).
mkdir alone && printf 'IE' >alone/b.DAT && cp bytes/A.DAT alone/a.DAT
"$rec2pdf" -d alone/both alone/a.DAT alone/b.DAT 2>got.err
"$rec2pdf" -d alone/one alone/b.DAT 2>>got.err
expect "a file's PDF does not depend on the files before it" cmp -s alone/both/b.pdf alone/one/b.pdf

# ---- job2pdf's form and text layer, passed through
# The form: job2pdf's own PDF of the sample, two pages (PDF/A already).
mkdir form && cp "$sample" form/A.DAT && make_streams form 2
reference form/A.DAT A.DAT form.pdf
if [[ ${REC2JOB_BUILD_FORMS:-OFF} != ON ]]; then
  skip "--form and its options" "this build has no qpdf"
else
  # Two files side by side share the form, where threads start.
  side="-j 2"
  [[ ${runner[0]-} == *qemu-* ]] && side=""
  for set in "--form-pages odd-even --offset 1.5,-2" "--form-pages 2 --no-pdfa $side" "--form-pages cycle"; do
    read -r -a extra <<<"$set"
    rm -f form/*.pdf
    "$rec2pdf" --form form.pdf "${extra[@]}" form/A.DAT form/s1.DAT form/s2.DAT 2>got.err
    status=$?
    ok=1
    for f in A s1 s2; do
      reference "form/$f.DAT" "$f.DAT" "ref-$f.pdf" --form form.pdf "${extra[@]}"
      cmp -s "ref-$f.pdf" "form/$f.pdf" || ok=0
    done
    expect "--form $set: each PDF is job2pdf's with the same options" \
      test "$status" == 0 -a "$ok" == 1 -a ! -s got.err
  done
  # A bad form stops the run before any file: job2pdf's message, status 1.
  mkdir badform && cp "$sample" badform/A.DAT && printf '%%PDF-1.4\n' >bad.pdf
  "$rec2pdf" -d badform/out --form bad.pdf badform/A.DAT 2>got.err
  status=$?
  "$job2pdf" --form bad.pdf -o probe.pdf /dev/null 2>want.err
  expect "a bad form: job2pdf's message, status 1, no file converted" eval \
    '[[ $status == 1 && $(sed "s/^rec2pdf:/job2pdf:/" got.err) == $(cat want.err) && ! -e badform/out ]]'
fi
# Malformed values, and the form's options without it: status 2 before
# anything is read.
for args in "--form form.pdf --form-pages 0" "--form form.pdf --offset 1,101" \
  "--form-pages 2" "--offset 1,1" "--text=e-n"; do
  read -r -a extra <<<"$args"
  "$rec2pdf" -d usage-out "${extra[@]}" form/A.DAT 2>got.err
  status=$?
  expect "$args: a wrong command line (status 2), nothing converted" \
    test "$status" == 2 -a ! -e usage-out
done
# The build says whether it has a text layer (REC2JOB_TEXT_LAYER, from
# CMake); the English data is asked of job2pdf itself.
if [[ ${REC2JOB_TEXT_LAYER:-OFF} != ON ]]; then
  skip "--text" "this build has no text layer"
elif "$job2pdf" --text -o probe.pdf /dev/null 2>&1 | grep -q "language data"; then
  skip "--text" "no English language data"
else
  mkdir text && cp "$sample" text/A.DAT
  "$rec2pdf" --text text/A.DAT 2>got.err
  status=$?
  reference text/A.DAT A.DAT ref-text.pdf --text
  expect "--text: the PDF is job2pdf --text's" test "$status" == 0 -a ! -s got.err
  expect "--text: byte for byte" cmp -s ref-text.pdf text/A.pdf
fi

# ---- names
mkdir -p tree/in/x/y && cp "$sample" tree/in/top.DAT && cp "$sample" tree/in/x/y/deep.DAT
printf 'not mine' >tree/in/skip.pdf && cp "$sample" tree/in/.hidden.DAT
"$rec2pdf" -r -d tree/out tree/in 2>got.err
expect "-r mirrors the tree under --out, leaving .pdf and dot files alone" \
  test -f tree/out/top.pdf -a -f tree/out/x/y/deep.pdf -a ! -e tree/out/skip.pdf -a ! -e tree/out/.hidden.pdf
"$rec2pdf" -d tree/flat tree/in 2>got.err
expect "a DIR without -r: its own files only" test -f tree/flat/top.pdf -a ! -e tree/flat/deep.pdf

mkdir names && cp "$sample" names/A.DAT && touch -d '2024-03-05 06:07:08 UTC' names/A.DAT
sum=$(sha256sum names/A.DAT | cut -c 1-12)
"$rec2pdf" -d names --name '{dir}-{stem}-{name}-{pages}p-{date}-{time}-{n}-{sum}-{{x}}.pdf' names/A.DAT 2>got.err
expect "--name fills in every field" test -f "names/names-A-A.DAT-2p-2024-03-05-060708-1-$sum-{x}.pdf"
# Another file under the name: -1, -2; the very bytes: this input's, kept.
printf other >names/B.pdf && printf other2 >names/B-1.pdf && cp "$sample" names/B.DAT
"$rec2pdf" names/B.DAT 2>got.err
expect "a name taken by another file gets -1, -2, ..." \
  test "$(cat names/B.pdf)" == other -a "$(cat names/B-1.pdf)" == other2 -a -f names/B-2.pdf
"$rec2pdf" names/B.DAT 2>got.err
expect "run again: the PDF with the very bytes is kept, no copy made" test ! -e names/B-3.pdf
"$rec2pdf" --replace names/B.DAT 2>got.err
expect "--replace writes over the name" cmp -s names/B.pdf names/B-2.pdf
mkdir odd
cp "$sample" 'odd/with space.DAT'
"$rec2pdf" 'odd/with space.DAT' 2>got.err
expect "a name with a space" test -f 'odd/with space.pdf'
if ((posix)); then
  # Windows has no such input names.
  cp "$sample" 'odd/a:b?c.DAT'
  cp "$sample" odd/con.DAT
  "$rec2pdf" odd/'a:b?c.DAT' odd/con.DAT 2>got.err
  expect "characters and device names Windows refuses are replaced" test -f odd/a_b_c.pdf -a -f odd/_con.pdf
  nl=$'new\nline'
  bad=$'bad\xff'
  cp "$sample" "odd/$nl.DAT" && cp "$sample" "odd/$bad.DAT"
  "$rec2pdf" --manifest odd/m.jsonl "odd/$nl.DAT" "odd/$bad.DAT" 2>got.err
  # job2pdf takes no --title that is not UTF-8: the title from a job file
  # of the input's name, as the PDF's own is made.
  mkdir odd/job && "$rec2job" "odd/$bad.DAT" >"odd/job/$bad.DAT" 2>/dev/null
  "$job2pdf" "odd/job/$bad.DAT" >ref-bad.pdf
  expect "a newline is replaced, bytes that are not UTF-8 kept in the name" \
    test -f odd/new_line.pdf -a -f "odd/$bad.pdf"
  expect "the PDF of a name that is not UTF-8 equals job2pdf's" cmp -s ref-bad.pdf "odd/$bad.pdf"
  expect "the manifest escapes a newline and keeps bytes in base64" \
    grep -q -F -e '"path":"odd/new\nline.DAT"' -e "\"path_base64\":\"$(printf '%s' "odd/$bad.DAT" | base64)\"" odd/m.jsonl
fi

# ---- the stream rule
mkdir rule && printf 'Dear customer,\n' >rule/T.DAT && head -c 3 /dev/zero >rule/Z.DAT
"$rec2pdf" rule/T.DAT rule/Z.DAT >got.out 2>got.err
status=$?
expect "a text file is no stream: status 1, said with the reason, no PDF" eval \
  '[[ $status == 1 && ! -e rule/T.pdf ]] && grep -qx "rec2pdf: rule/T.DAT: not a command record stream: an unknown code at offset 0" got.err && grep -q "rule/Z.DAT: not a command record stream" got.err'
"$rec2pdf" --force rule/T.DAT 2>got.err
expect "--force converts it anyway" test -f rule/T.pdf

# ---- exit statuses and the command line
"$rec2pdf" nothing-here.DAT >got.out 2>got.err
st=$?
expect "a missing file: status 1, named" eval '[[ $st == 1 ]] && grep -q "nothing-here.DAT: cannot open" got.err'
for args in "--bogus x" "" "--name {nope} x" "-j 0 x" "--settle 1 x" "--watch . x"; do
  # shellcheck disable=SC2086
  "$rec2pdf" $args >got.out 2>got.err
  st=$?
  expect "a wrong command line ($args): status 2" eval '[[ $st == 2 ]] && grep -q "Try .rec2pdf --help." got.err'
done
"$rec2pdf" --help >got.out && expect "--help" grep -q '^Usage: rec2pdf' got.out
"$rec2pdf" --version >got.out && expect "--version" grep -q '^rec2pdf ' got.out

as_user=()
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
if ((!posix)); then
  skip "an unreadable file" "no POSIX permissions under wine"
elif [[ $(id -u) == 0 && ${#as_user[@]} == 0 ]]; then
  skip "an unreadable file" "no setpriv or no user nobody to try it as"
else
  chmod 755 "$work"
  mkdir -m 0777 locked && cp "$sample" locked/L.DAT && cp "$sample" locked/M.DAT && chmod 000 locked/L.DAT
  "${as_user[@]}" "$rec2pdf" locked/L.DAT locked/M.DAT >got.out 2>got.err
  status=$?
  expect "an unreadable file fails (status 1), the others are done" eval \
    '[[ $status == 1 && -f locked/M.pdf && ! -e locked/L.pdf ]] && grep -q "locked/L.DAT: cannot" got.err'
fi

# ---- the manifest
mkdir man && make_streams man/in 3 && cp "$sample" man/in/A.DAT && printf 'text\n' >man/in/T.DAT
"$rec2pdf" --manifest man/m.jsonl -d man/out man/in >got.out 2>got.err
status=$?
line=$(grep -F '"path":"man/in/A.DAT"' man/m.jsonl)
sum=$(sha256sum man/in/A.DAT | cut -d ' ' -f 1)
osum=$(sha256sum man/out/A.pdf | cut -d ' ' -f 1)
expect "a line for each input, done or failed with its reason" eval \
  '[[ $status == 1 && $(wc -l <man/m.jsonl) == 5 ]] && grep -q "\"path\":\"man/in/T.DAT\".*\"status\":\"failed\",\"reason\":\"not a command record stream: an unknown code at offset 0\"" man/m.jsonl'
expect "a done line: size, time, checksums, output, pages, bands" eval \
  '[[ $line == *"\"size\":69259,"* && $line == *"\"sha256\":\"$sum\""* && $line == *"\"status\":\"done\""* &&
     $line == *"\"output\":\"man/out/A.pdf\",\"output_size\":$(stat -c %s man/out/A.pdf),\"output_sha256\":\"$osum\""* &&
     $line == *"\"pages\":2,\"bands\":"* && $line =~ \"mtime\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{9}Z\" ]]'
# Run again: the done ones are skipped; a changed input, a PDF gone or
# changed, and the failed one are redone. A torn last line is passed over.
printf 'LF FF ' >man/in/s1.DAT
rm man/out/s2.pdf
printf x >>man/out/s3.pdf
printf '{"path":"man/in/A.DAT","size":1,"sta' >>man/m.jsonl
"$rec2pdf" --manifest man/m.jsonl -d man/out man/in >got.out 2>got.err
tail -n 5 man/m.jsonl >man/second.jsonl
expect "the next run skips what is done and redoes the rest" eval \
  'grep -q "\"path\":\"man/in/A.DAT\".*\"status\":\"skipped\",\"reason\":\"done before\",\"output\":\"man/out/A.pdf\"" man/second.jsonl &&
   grep -q "\"path\":\"man/in/s1.DAT\".*\"status\":\"done\"" man/second.jsonl &&
   grep -q "\"path\":\"man/in/s2.DAT\".*\"status\":\"done\",\"reason\":\"\",\"output\":\"man/out/s2.pdf\"" man/second.jsonl &&
   grep -q "\"path\":\"man/in/s3.DAT\".*\"status\":\"done\",\"reason\":\"\",\"output\":\"man/out/s3-1.pdf\"" man/second.jsonl &&
   grep -q "\"path\":\"man/in/T.DAT\".*\"status\":\"failed\"" man/second.jsonl &&
   [[ $(grep -c "^{\"path\":\"man/in/A.DAT\",\"size\":1,\"sta{" man/m.jsonl) == 0 ]]'

# ---- kill -9 at random moments, then runs until one ends: the same PDF
# files, byte for byte, as a run that was not stopped, no temporary file
# left, and the manifest's last word on every input "done" with that PDF.
make_streams kill/in 60
cp "$sample" kill/in/A.DAT
"$rec2pdf" -d kill/ref kill/in 2>got.err
(cd kill/ref && sha256sum -- * | sort -k 2) >kill/ref.sums
kill_ok=1
for round in 1 2 3 4 5; do
  out=kill/out$round
  for ((tries = 0; tries < 50; tries++)); do
    "$rec2pdf" -q -d "$out" --manifest "$out.jsonl" kill/in >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    # The run that was not killed in time has ended.
    [[ $? != 137 ]] && break
  done
  "$rec2pdf" -q -d "$out" --manifest "$out.jsonl" kill/in 2>>got.err || kill_ok=0
  (cd "$out" && sha256sum -- * | sort -k 2) >"$out.sums"
  cmp -s kill/ref.sums "$out.sums" || kill_ok=0
  [[ -z $(find "$out" -name '.*' -type f) ]] || kill_ok=0
  for f in kill/in/*.DAT; do
    last=$(grep -F "\"path\":\"$f\"" "$out.jsonl" | tail -n 1)
    [[ $last == *'"status":"done"'* || $last == *'"status":"skipped"'* ]] || kill_ok=0
  done
done
expect "killed with -9 at random moments and run again: the outputs of a run not killed" test "$kill_ok" == 1

# ---- an array's parts: --files-from, --shard, part manifests, --report
make_streams arr/in 12
cp "$sample" "arr/in/big one.DAT"
printf 'text\n' >arr/in/T.DAT
(cd arr && printf '%s\n' in/*.DAT >list && printf '%s\0' in/*.DAT >list0 && sort -r list >list.rev)
(cd arr && "$rec2pdf" -q -d one --files-from list 2>/dev/null)
for p in 0 1 2; do
  (cd arr && "$rec2pdf" -q -d all --files-from list --shard "$p/3" --manifest m/ 2>/dev/null)
done
expect "three parts of a list make the PDF files of one run over it" diff -r arr/one arr/all
# Parts without a manifest: each ends well, and says nothing, but for the
# stream that fails (status 1 in its part alone).
ok=1
for p in 0 1 2; do
  (cd arr && "$rec2pdf" -q -d bare --files-from list --shard "$p/3" 2>../got.err)
  status=$?
  if grep -q T.DAT got.err; then [[ $status == 1 && $(wc -l <got.err) == 1 ]] || ok=0
  else [[ $status == 0 && ! -s got.err ]] || ok=0; fi
done
expect "parts without --manifest: the same PDF files, status 0 where each converted" eval \
  '[[ $ok == 1 ]] && diff -r arr/one arr/bare'
parts_of() { # MANIFEST: its inputs, sorted
  grep -o '"path":"[^"]*"' "$1" | sort -u
}
ok=1
for p in 0 1 2; do
  (cd arr && "$rec2pdf" -q -d rev --files-from list.rev --shard "$p/3" --manifest rev/ 2>/dev/null)
  (cd arr && "$rec2pdf" -q -d nul -0 --files-from - --shard "$p/3" --manifest nul/ <list0 2>/dev/null)
  cmp -s <(parts_of "arr/m/part-$p-of-3.jsonl") <(parts_of "arr/rev/part-$p-of-3.jsonl") || ok=0
  cmp -s <(parts_of "arr/m/part-$p-of-3.jsonl") <(parts_of "arr/nul/part-$p-of-3.jsonl") || ok=0
done
expect "the parts are those of the list, in any order, NUL-separated (-0) or not" eval \
  '[[ $ok == 1 && $(cat arr/m/*.jsonl | grep -c "\"path\"") == 14 ]] &&
   [[ $(parts_of arr/m/part-0-of-3.jsonl) == "\"path\":\"in/big one.DAT\"" ]]'
expect "a part manifest holds its part's lines, start and end" eval \
  '[[ $(head -n 1 arr/m/part-1-of-3.jsonl) == "{\"part\":1,\"of\":3,\"inputs\":7}" &&
     $(tail -n 1 arr/m/part-1-of-3.jsonl) == "{\"part\":1,\"of\":3,\"inputs\":7,\"end\":true,\"done\":"* ]]'
(cd arr && "$rec2pdf" --report m/ >../got.out 2>../got.err)
status=$?
expect "--report: every part finished, the failed input with its reason (status 1)" eval \
  '[[ $status == 1 && $(cat got.out) == "parts: 3, finished: 3
inputs: 14, done: 13, failed: 1, pages: 26
failed: in/T.DAT: not a command record stream: an unknown code at offset 0" ]]'
# The task index from each engine's variable, SGE's counted from 1.
ok=1
for v in SLURM_ARRAY_TASK_ID=1 SGE_TASK_ID=2 PBS_ARRAY_INDEX=1 JOB_COMPLETION_INDEX=1 AWS_BATCH_JOB_ARRAY_INDEX=1; do
  rm -rf arr/auto
  (cd arr && env "$v" "$rec2pdf" -q -d auto --files-from list --shard auto/3 --manifest auto/ 2>/dev/null)
  cmp -s <(parts_of arr/m/part-1-of-3.jsonl) <(parts_of arr/auto/part-1-of-3.jsonl) || ok=0
done
expect "--shard auto/3: the index from SLURM, SGE, PBS, Kubernetes and AWS Batch" test "$ok" == 1
ok=1
for bad in 3/3 1/0 x/3 1 auto/3 -1/3 1/1000001; do
  "$rec2pdf" --shard "$bad" arr/in/s1.DAT >/dev/null 2>got.err && ok=0
  [[ $? == 2 ]] && grep -q -- "--shard" got.err || ok=0
done
SGE_TASK_ID=undefined "$rec2pdf" --shard auto/3 arr/in/s1.DAT >/dev/null 2>got.err
[[ $? == 2 ]] && grep -q "SGE_TASK_ID is not a task index" got.err || ok=0
expect "a wrong --shard, or no engine's index for auto: status 2" test "$ok" == 1
# A task killed (-9) after its second PDF, as an engine's node may kill it:
# the report counts the part unfinished; run again, the part makes no
# second PDF and the report is clean.
if ((posix)); then
  printf '#!/bin/sh\nn=$(cat count 2>/dev/null || echo 0); echo $((n + 1)) >count\n[ "$n" = 1 ] && kill -9 $PPID\nexit 0\n' >arr/kill-second
  chmod +x arr/kill-second
  grep -v T.DAT arr/list >arr/good
  (cd arr && "$rec2pdf" -q -d k-one --files-from good 2>/dev/null)
  for p in 0 1 2; do
    # One file at a time, so that the hook's count of PDFs has no race.
    [[ $p == 1 ]] && x=(--exec ./kill-second -j 1) || x=()
    (cd arr && "$rec2pdf" -q -d k --files-from good --shard "$p/3" --manifest km/ "${x[@]}") 2>/dev/null
  done
  (cd arr && "$rec2pdf" --report km/ >../got.out 2>../got.err)
  status=$?
  (cd arr && "$rec2pdf" -q -d k --files-from good --shard 1/3 --manifest km/ 2>/dev/null)
  (cd arr && "$rec2pdf" --report km/ >../got2.out 2>>../got.err)
  expect "a part killed: unfinished in the report; run again: no second PDF, all done" eval \
    '[[ $status == 1 && $(tail -n 1 got.out) == "unfinished: 1" ]] &&
     diff -r arr/k-one arr/k && [[ $(tail -n 1 got2.out) == "inputs: 13, done: 13, failed: 0, pages: 26" ]]'
fi
mkdir -p arr/mixed && touch arr/mixed/part-0-of-2.jsonl arr/mixed/part-0-of-3.jsonl arr/empty
"$rec2pdf" --report arr/mixed >got.out 2>got.err
status=$?
"$rec2pdf" --report arr/in >>got.out 2>>got.err
status2=$?
expect "--report over parts of two arrays, or no parts: status 2, said" eval \
  '[[ $status == 2 && $status2 == 2 && ! -s got.out ]] && grep -q "arrays of 2 and of 3 parts" got.err &&
   grep -q "no part manifests" got.err'
(cd arr && printf 'in/s1.DAT\n' | "$rec2pdf" -q -d single --files-from - --manifest single/ &&
  "$rec2pdf" --report single/ >../got.out)
expect "--manifest DIR/ without --shard: the one part 0 of 1" eval \
  '[[ -f arr/single/part-0-of-1.jsonl && $(head -n 1 got.out) == "parts: 1, finished: 1" ]]'

# ---- files side by side, and the progress line
make_streams side/in 24
if [[ ${runner[0]-} != *qemu-* ]]; then
  "$rec2pdf" -j 1 -d side/one side/in 2>got.err
  "$rec2pdf" -j 8 -d side/eight side/in 2>>got.err
  expect "-j 8 makes the files of -j 1" diff -r side/one side/eight
else
  skip "-j 8 against -j 1" "no threads under the emulator"
fi
"$rec2pdf" --progress -d side/p side/in >got.out 2>got.err
expect "--progress: the last line counts every file and page" \
  grep -qE '^rec2pdf: 24/24 files, 48 pages, [0-9.]+ MB/s$' got.err
"$rec2pdf" -d side/q side/in >got.out 2>got.err
expect "standard error not a terminal: no progress line" test ! -s got.err
if ((native)) && command -v script >/dev/null; then
  script -qec "$(printf '%q ' "$rec2pdf" -d side/t side/in)" /dev/null >got.out 2>&1
  expect "on a terminal: the line redrawn in place" grep -q $'\rrec2pdf: 24/24 files, 48 pages' got.out
  script -qec "$(printf '%q ' "$rec2pdf" -q -d side/tq side/in)" /dev/null >got.out 2>&1
  expect "--quiet: nothing on a terminal" test ! -s got.out
fi

# ---- a full disk: status 75, the inputs untouched, the run goes on later
if [[ $(id -u) == 0 ]] && ((native)) && mkdir full && mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
  make_streams full/in 3 && cp "$sample" full/in/A.DAT && cp "$sample" full/in/B.DAT
  (cd full/in && sha256sum -- * >../../full.sums)
  "$rec2pdf" --manifest full/m.jsonl full/in >got.out 2>got.err
  status=$?
  expect "a full disk: status 75, said, inputs untouched, no temporary file" eval \
    '[[ $status == 75 ]] && grep -q "No space left on device" got.err &&
     (cd full/in && sha256sum -c --quiet ../../full.sums) && [[ -z $(find full/in -name ".*" -type f) ]]'
  umount full
else
  skip "a full disk" "mounting a small tmpfs needs root"
fi

# ---- the hot folder, through inotify
# wait_for SECONDS COMMAND...: until the command succeeds; false after.
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.05
  done
}
count() { # FOLDER PATTERN: the files there
  find "$1" -maxdepth 1 -type f -name "$2" | wc -l
}
watch_start() { # DIR OPTION...: a watcher in the background, its pid in $watcher
  "$rec2pdf" --watch "$@" >>watch.out 2>>watch.err &
  watcher=$!
}
watch_stop() { # the watcher ends on SIGTERM within a second, with status 0
  kill -TERM "$watcher"
  local i
  for ((i = 0; i < 20; i++)); do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.05
  done
  wait "$watcher"
}
if ((!native)); then
  skip "the hot folder" "its signals and inotify are the emulator's: left to the machine's own build"
  finish
  exit
fi
mkdir -p hot/w
reference "$sample" A.DAT hot/ref-A.pdf
watch_start hot/w
cp "$sample" hot/w/A.DAT
expect "cp into the folder: its PDF in out, the input in done" \
  wait_for 10 eval '[[ -f hot/w/done/A.DAT && ! -e hot/w/A.DAT ]]'
expect "the hot folder's PDF is rec2job | job2pdf's" cmp -s hot/ref-A.pdf hot/w/out/A.pdf
cp "$sample" hot/B.DAT && mv hot/B.DAT hot/w/B.DAT
expect "mv into the folder" wait_for 10 test -f hot/w/done/B.DAT -a -f hot/w/out/B.pdf
cp "$sample" hot/w/A.DAT
expect "a name taken in done gets -1; the PDF with the very bytes is kept" \
  wait_for 10 eval '[[ -f hot/w/done/A-1.DAT && ! -e hot/w/out/A-1.pdf ]]'
# A slow writer closes once, at the end; a .part is left alone until renamed.
head -c 30000 "$sample" >hot/slow.part
{
  head -c 30000 "$sample"
  sleep 0.4
  tail -c +30001 "$sample"
} >hot/w/S.DAT
cp hot/slow.part hot/w/P.DAT.part
sleep 0.3
expect "a .part is left alone" test -f hot/w/P.DAT.part -a ! -e hot/w/out/P.DAT.pdf
cp "$sample" hot/w/P.DAT.part && mv hot/w/P.DAT.part hot/w/P.DAT
reference "$sample" S.DAT hot/ref-S.pdf
reference "$sample" P.DAT hot/ref-P.pdf
expect "a slow writer's file and a renamed .part: whole" \
  wait_for 10 eval 'cmp -s hot/ref-S.pdf hot/w/out/S.pdf && [[ -f hot/w/done/P.DAT ]] && cmp -s hot/ref-P.pdf hot/w/out/P.pdf'
printf 'Dear customer,\n' >hot/w/T.DAT
expect "not a stream: the input in failed, NAME.err beside it saying why" \
  wait_for 10 eval 'grep -qx "not a command record stream: an unknown code at offset 0" hot/w/failed/T.DAT.err &&
                    [[ -f hot/w/failed/T.DAT && ! -e hot/w/T.DAT && ! -e hot/w/out/T.pdf ]]'
watch_stop
expect "SIGTERM: ended within a second, status 0" eval "[[ $? == 0 ]] && ! kill -0 $watcher 2>/dev/null"
expect "the watcher names each PDF it made" grep -qx 'rec2pdf: hot/w/B.DAT: hot/w/out/B.pdf' watch.err

# An appender opens and closes the file again and again: --settle waits.
mkdir -p hot/s
watch_start hot/s --settle 0.6 --out hot/s-out
{
  head -c 20000 "$sample" >hot/s/G.DAT
  for k in 1 2 3; do
    sleep 0.2
    tail -c +$((20000 * k + 1)) "$sample" | head -c 20000 >>hot/s/G.DAT
  done
  tail -c +80001 "$sample" >>hot/s/G.DAT
}
reference "$sample" G.DAT hot/ref-G.pdf
expect "--settle: an appender's file taken once, whole" \
  wait_for 10 eval 'cmp -s hot/ref-G.pdf hot/s-out/G.pdf && [[ -f hot/s/done/G.DAT && ! -e hot/s-out/G-1.pdf ]]'
watch_stop

# --poll lists the folder; --exec and --print run their programs directly.
mkdir -p hot/p bin
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s/exec.args"; echo >>"%s/exec.args"\n' "$work" "$work" >bin/record
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s/lp.args"; echo >>"%s/lp.args"\n' "$work" "$work" >bin/lp
printf '#!/bin/sh\nexit 3\n' >bin/refuse
chmod +x bin/record bin/lp bin/refuse
PATH=$work/bin:$PATH watch_start hot/p --poll 0.2 --print 'Queue 1' --exec "$work/bin/record"
cp "$sample" 'hot/p/with space.DAT'
expect "--poll, --print and --exec: lp and the program given each PDF, no shell" \
  wait_for 10 eval 'grep -qxF -e "-d|Queue 1|-t|with space.DAT|--|hot/p/out/with space.pdf|" lp.args &&
                    grep -qxF "hot/p/out/with space.pdf|" exec.args && [[ -f "hot/p/done/with space.DAT" ]]'
watch_stop
watch_start hot/p --exec "$work/bin/refuse"
cp "$sample" hot/p/R.DAT
expect "--exec failing: the input in failed, saying so; the PDF stays" \
  wait_for 10 eval 'grep -q "failed with exit status 3" hot/p/failed/R.DAT.err && [[ -f hot/p/out/R.pdf ]]'
watch_stop

# kill -9 at random moments of a watch, then a start that runs to the end:
# every input in done once, one PDF each, as made without a stop.
mkdir -p hot/k
make_streams hot/k-in 40
for f in hot/k-in/*.DAT; do "$rec2pdf" -q -d hot/k-ref "$f"; done
cp hot/k-in/*.DAT hot/k/
for round in 1 2 3 4 5 6; do
  watch_start hot/k --out hot/k-out -q
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  kill -9 "$watcher"
  wait "$watcher" 2>/dev/null
done
watch_start hot/k --out hot/k-out -q
wait_for 20 eval '[[ $(count hot/k "*.DAT") == 0 ]]'
watch_stop
expect "killed with -9 and started again: each input once in done, its PDF once, whole" eval \
  '[[ $(count hot/k/done "*.DAT") == 40 && -z $(find hot/k-out -name ".*") ]] && diff -r hot/k-ref hot/k-out'

# 10,000 files while the watcher is stopped (SIGSTOP), two events each: the
# system's queue overflows, the folder is listed again, each file is taken
# once.
mkdir -p hot/many
watch_start hot/many -q
sleep 0.3
kill -STOP "$watcher"
for ((i = 0; i < 10000; i++)); do
  printf 'FF ' >"hot/many/m$i.DAT"
  printf 'LF ' >>"hot/many/m$i.DAT"
done
kill -CONT "$watcher"
queue=$(cat /proc/sys/fs/inotify/max_queued_events 2>/dev/null || echo 0)
wait_for 120 eval '[[ $(count hot/many/done "*.DAT") == 10000 ]]'
watch_stop
expect "10,000 files at once (queue of $queue events overflowed): each converted once" eval \
  '[[ $(count hot/many/done "*.DAT") == 10000 && $(count hot/many/out "*.pdf") == 10000 &&
     $(count hot/many/out "*-1.pdf") == 0 && $(count hot/many "*.DAT") == 0 ]]'

finish
