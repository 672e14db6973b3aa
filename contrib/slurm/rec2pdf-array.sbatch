#!/bin/sh
# An array of rec2pdf tasks over a list of streams, one part a task.
#
#   find /archive -name '*.DAT' -print0 | sort -z > list
#   sbatch --array=0-255%64 rec2pdf-array.sbatch      # N = 256, 64 at a time
#   rec2pdf --report manifests/                        # what is done, failed, unfinished
#   sbatch --array=3,17 rec2pdf-array.sbatch           # the indices the report names
#
# PARTS must be the array's size (--array=0-PARTS-1): a task run again does
# not know it. The list, the manifests and the output folder are on a file
# system every node sees alike.
#SBATCH --job-name=rec2pdf
#SBATCH --array=0-255%64
#SBATCH --cpus-per-task=1
#SBATCH --mem-per-cpu=256M
#SBATCH --requeue
#SBATCH --output=logs/rec2pdf-%A_%a.out

PARTS=${PARTS:-256}
LIST=${LIST:-list}
OUT=${OUT:-pdf}
MANIFESTS=${MANIFESTS:-manifests/}

# Status 75 is a failure worth trying again (disk full, an I/O error):
# with RequeueExit=75 in slurm.conf Slurm runs the task again; the manifest
# makes a run again pass over what is done, and make no second PDF.
exec rec2pdf -q -0 -j "${SLURM_CPUS_PER_TASK:-1}" --files-from "$LIST" \
  --shard "auto/$PARTS" --manifest "$MANIFESTS" -d "$OUT"
