#!/usr/bin/env bash
# rec2pdf as the task of a real Slurm array job: a controller and a node of
# this test's own, in a network namespace of its own (the daemons bind every
# address), all their state in a scratch folder, no authentication daemon
# (auth/none). An array of 4 over a list of streams; one task kills itself
# (-9) after its second PDF; the report names that index, it is submitted
# again, and the PDF files and the report are then those of one machine's
# run over the same list.
#
#   slurm_test.sh REC2PDF
#
# Skipped with a line where Slurm's daemons are not installed or not root,
# unless REC2JOB_REQUIRE_SLURM is set.
set -uo pipefail

rec2pdf=$(realpath "$1")
skip_all() {
  if [[ -n ${REC2JOB_REQUIRE_SLURM:-} ]]; then
    echo "FAILED: $1 (REC2JOB_REQUIRE_SLURM is set)"
    exit 1
  fi
  echo "skipped: the Slurm array test ($1)"
  exit 0
}
command -v slurmctld >/dev/null && command -v slurmd >/dev/null && command -v sbatch >/dev/null ||
  skip_all "slurmctld, slurmd or sbatch not installed (Debian: slurm-wlm)"
[[ $(id -u) == 0 ]] || skip_all "the daemons need root"
command -v unshare >/dev/null || skip_all "unshare not installed"

if [[ -z ${SLURM_TEST_INSIDE:-} ]]; then
  # Into a network namespace of the test's own: it goes with the test.
  exec env SLURM_TEST_INSIDE=1 unshare --net -- bash "$0" "$@"
fi
ip link set lo up || skip_all "no loopback in a new network namespace"
# glibc's AI_ADDRCONFIG counts 127.0.0.1 alone as no address.
ip addr add 127.0.0.2/8 dev lo

work=$(mktemp -d)
chmod 755 "$work"
cd "$work" || exit 1
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  for f in "${@:2}"; do [[ -f $f ]] && sed 's/^/  | /' "$f"; done
}
stop_daemons() {
  local f
  for f in "$work"/state/slurmctld.pid "$work"/state/slurmd.pid; do
    [[ -s $f ]] && kill "$(cat "$f")" 2>/dev/null
  done
  sleep 0.2
}
cleanup() {
  stop_daemons
  cd / && rm -rf "$work"
}
trap cleanup EXIT

host=$(hostname -s)
cpus=$(nproc)
mkdir -p state spool log
cat >slurm.conf <<CONF
ClusterName=rec2pdf
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/none
CredType=cred/none
SlurmctldPort=16817
SlurmdPort=16818
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/state/slurmctld.pid
SlurmdPidFile=$work/state/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
SchedulerParameters=sched_interval=1
MessageTimeout=5
SlurmctldTimeout=10
SlurmdTimeout=10
InactiveLimit=0
KillWait=1
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=all Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -i 2>log/slurmctld.err || skip_all "slurmctld did not start"
slurmd 2>log/slurmd.err || skip_all "slurmd did not start"
for ((i = 0; i < 100; i++)); do
  sinfo -h -o %t 2>/dev/null | grep -qE '^(idle|mix)' && break
  sleep 0.1
done
sinfo -h -o %t | grep -qE '^(idle|mix)' || {
  fail "the node is up" log/slurmctld.log log/slurmd.log
  exit 1
}

# Streams: form feeds, skips, bands; one holding many pages.
mkdir in
for ((i = 1; i <= 24; i++)); do
  for ((k = 0; k < i % 5 + 1; k++)); do
    printf 'LF SS 00%03dIS 00004\x81\x42\xff\x18FF LF IS 00002\xaa\x55' "$i"
  done >"in/s$i.DAT"
done
printf 'text\n' >in/T.DAT
printf '%s\n' in/*.DAT >list
export SOURCE_DATE_EPOCH=1700000000
"$rec2pdf" -q -j 1 -d one --files-from list 2>/dev/null

# The task: rec2pdf, and in part 2 on its first run a PDF hook that kills
# it (-9) after its second PDF, as a node lost midway.
cat >killer <<'SH'
#!/bin/sh
n=$(cat kills 2>/dev/null || echo 0)
echo $((n + 1)) >kills
[ "$n" = 1 ] && kill -9 $PPID
exit 0
SH
chmod +x killer
cat >task.sbatch <<SH
#!/bin/sh
#SBATCH --output=$work/log/task-%a.out
#SBATCH --cpus-per-task=1
cd $work
hook=
[ "\$SLURM_ARRAY_TASK_ID" = 2 ] && [ ! -e kills ] && hook="--exec ./killer"
exec $rec2pdf -q -j 1 -d all --files-from list --shard auto/4 --manifest m/ \$hook
SH
wait_array() { # JOB: until none of its tasks is left
  local i
  for ((i = 0; i < 400; i++)); do
    [[ -z $(squeue -h -j "$1" 2>/dev/null) ]] && return 0
    sleep 0.1
  done
  return 1
}
job=$(sbatch --parsable --array=0-3 task.sbatch 2>log/sbatch.err)
wait_array "$job" || fail "the array ends" log/slurmctld.log
"$rec2pdf" --report m/ >report1 2>&1
status1=$?
if [[ $status1 == 1 && $(tail -n 1 report1) == "unfinished: 2" ]]; then
  pass "a task killed halfway: the report names its index (status 1)"
else
  fail "a task killed halfway: the report names its index" report1 log/slurmctld.log
fi
again=$(sed -n 's/^unfinished: //p' report1)
job=$(sbatch --parsable --array="${again:-2}" task.sbatch 2>>log/sbatch.err)
wait_array "$job" || fail "the array run again ends" log/slurmctld.log
"$rec2pdf" --report m/ >report2 2>&1
status2=$?
if [[ $status2 == 1 && $(head -n 1 report2) == "parts: 4, finished: 4" &&
  $(sed -n 2p report2) == "inputs: 25, done: 24, failed: 1, pages: "* &&
  $(sed -n 3p report2) == "failed: in/T.DAT: not a command record stream: an unknown code at offset 0" &&
  $(wc -l <report2) == 3 ]]; then
  pass "run again: every part finished, the one failed input with its reason"
else
  fail "run again: every part finished" report2
fi
if diff -r one all >diff.out; then
  pass "the array's PDF files are one machine's run over the same list, file for file"
else
  fail "the array's PDF files are one machine's run" diff.out
fi
echo "$passed passed, $failed failed"
((failed == 0))
