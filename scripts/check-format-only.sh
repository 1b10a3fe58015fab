#!/usr/bin/env bash
# Proof that a formatting commit changed layout only.
#
#   scripts/check-format-only.sh OLD NEW    (two revisions, e.g. HEAD~1 HEAD)
#
# Every C or C++ file that differs between the revisions is compared with
# whitespace dropped, adjacent string literals joined and comments reduced
# to their words (the formatter may re-indent, split long literals and
# reflow comments); anything else that differs is printed, and the exit
# status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: $0 OLD NEW" >&2
  exit 2
fi
exec python3 scripts/format_only_diff.py "$1" "$2"
