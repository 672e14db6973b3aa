# Shared by the command-line test scripts of recdump and job2pdf (sourced):
# a scratch folder made the current directory and removed at the end, the
# pass and fail counters, and the closing line with the exit status.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
# fail NAME FILE...: the failure, and the start of each file that exists.
fail() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  shift
  for f in "$@"; do [[ -e $f ]] && { echo "--- $f"; head -c 2000 "$f"; echo; }; done
}
# The counts; the status is 0 only when nothing failed.
finish() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}
