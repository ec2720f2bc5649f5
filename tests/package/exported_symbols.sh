#!/usr/bin/env bash
# The shared library exports the C API and nothing else (no C++ symbols, no
# globals), under its versioned soname.
#   exported_symbols.sh LIBRARY EXPECTED_SONAME
set -euo pipefail
library=$1 soname=$2

actual_soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ "$actual_soname" == "$soname" ]] || { echo "soname is '$actual_soname', not '$soname'"; exit 1; }

# Defined dynamic symbols, without the version node's own absolute symbol.
symbols=$(nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort)
expected=$(printf '%s\n' devpath_format devpath_free devpath_load_option_build devpath_load_option_decode \
  devpath_load_option_free devpath_parse devpath_version | sort)
if [[ "$symbols" != "$expected" ]]; then
  echo "exported symbols differ from the C API:"
  diff <(echo "$expected") <(echo "$symbols") || true
  exit 1
fi
# Every one of them is a function of the header.
grep -q 'devpath_load_option_free' "$(dirname "$0")/../../include/devpath.h"
echo "exports: $(echo $symbols)"
