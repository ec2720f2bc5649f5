#!/usr/bin/env bash
# Two clean builds of the image, in two fresh build directories, give the same
# bytes as each other and as this build's image.
#   reproducible_image.sh SOURCE_DIR IMAGE
set -euo pipefail
source=$(realpath "$1") image=$(realpath "$2")
work=$(mktemp -d /tmp/devpath-repro-XXXXXX)
trap 'rm -rf "$work"' EXIT
for build in first second-build; do
  cmake -S "$source" -B "$work/$build" -G Ninja -DNVME_BUILD_TESTS=OFF -DNVME_FIRMWARE_TEST=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/$build" --target NvmePresenceDxe -j 2 >/dev/null
done
cmp "$work/first/NvmePresenceDxe.efi" "$work/second-build/NvmePresenceDxe.efi"
cmp "$work/first/NvmePresenceDxe.efi" "$image"
echo "identical: $(sha256sum "$image" | cut -c1-64)"
