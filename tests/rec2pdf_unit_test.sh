#!/usr/bin/env bash
# The hot folder's systemd unit under systemd-analyze verify, which needs no
# running systemd but the program the unit starts: the package is installed
# into a scratch root and the unit pointed at the program there. Any output
# of the check fails it; without systemd-analyze the test is skipped.
#
#   rec2pdf_unit_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
source "$(dirname "$0")/cli_harness.sh"

if ! command -v systemd-analyze >/dev/null; then
  skip "systemd-analyze verify rec2pdf-watch@.service" "no systemd-analyze"
  finish
  exit
fi
cmake --install "$build" --prefix "$work/root/usr" >install.log 2>&1 || fail "installed into a scratch root" install.log
unit=$work/root/usr/lib/systemd/system/rec2pdf-watch@.service
conf=$work/root/etc/rec2pdf/example.conf
[[ -f $unit && -f $conf && -x $work/root/usr/bin/rec2pdf ]] && pass "the unit, its example settings and the program installed"
mkdir -p units
sed -e "s|/usr/bin/rec2pdf|$work/root/usr/bin/rec2pdf|" -e "s|/etc/rec2pdf/%i.conf|$conf|" "$unit" >units/rec2pdf-watch@.service
# An instance, as systemctl enable would make it.
cp units/rec2pdf-watch@.service units/rec2pdf-watch@office.service
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no units/rec2pdf-watch@office.service >verify.out 2>&1
status=$?
if [[ $status == 0 && ! -s verify.out ]]; then
  pass "systemd-analyze verify: nothing to say"
else
  fail "systemd-analyze verify (status $status)" verify.out
fi
finish
