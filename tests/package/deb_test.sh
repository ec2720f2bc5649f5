#!/usr/bin/env bash
# Builds the Debian package from the build tree, inspects it with dpkg-deb and
# unpacks it into a scratch root (never into this system), where the tools
# run and a C program builds and runs against the packaged library.
#   deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d /tmp/devpath-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
[[ $(echo "$deb" | wc -l) -eq 1 ]] || { echo "expected one package, found: $deb"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^Version: //p' "$build/cmake-package/devpath.pc")
[[ $(field Package) == nvme-presence ]] || { echo "package name $(field Package)"; exit 1; }
[[ $(field Version) == "$version" ]] || { echo "package version $(field Version), not $version"; exit 1; }
[[ $(field Architecture) == amd64 ]] || { echo "architecture $(field Architecture)"; exit 1; }
field Depends | grep -q 'libc6' || { echo "Depends lacks libc6: $(field Depends)"; exit 1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q '^\./shlibs$' || { echo "no shlibs control file"; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
expected=(./usr/bin/devpath ./usr/bin/bootsim ./usr/include/devpath.h ./usr/lib/libdevpath.a
  ./usr/lib/libdevpath.so ./usr/lib/libdevpath.so.0 "./usr/lib/libdevpath.so.$version"
  ./usr/lib/pkgconfig/devpath.pc ./usr/lib/cmake/devpath/devpathConfig.cmake)
[[ -f "$build/NvmePresenceDxe.efi" ]] && expected+=(./usr/lib/nvme-presence/NvmePresenceDxe.efi)
for page in devpath.1 bootsim.1; do
  [[ -f "$source/man/$page" ]] && expected+=(./usr/share/man/man1/$page)
done
for path in "${expected[@]}"; do
  grep -qx -- "$path" <<<"$contents" || { echo "package lacks $path"; echo "$contents"; exit 1; }
done
grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$' && { echo "package installs outside /usr"; exit 1; }

root=$work/root
dpkg-deb --extract "$deb" "$root"
"$root/usr/bin/devpath" --version | grep -qx "devpath $version"
"$root/usr/bin/bootsim" --version | grep -qx "bootsim $version"
[[ $("$root/usr/bin/devpath" to-text 02010C00D041030A000000007FFF0400) == 'PciRoot(0x0)' ]]
if [[ -f "$build/NvmePresenceDxe.efi" ]]; then
  cmp "$build/NvmePresenceDxe.efi" "$root/usr/lib/nvme-presence/NvmePresenceDxe.efi"
  "$root/usr/bin/bootsim" --image "$root/usr/lib/nvme-presence/NvmePresenceDxe.efi" >/dev/null
fi
export PKG_CONFIG_PATH=$root/usr/lib/pkgconfig
${CC:-cc} -std=c99 -Wall -Werror "$source/tests/package/consumer/consumer.c" -o "$work/consumer" \
  $(pkg-config --cflags --libs devpath)
LD_LIBRARY_PATH=$root/usr/lib "$work/consumer" | grep -q "^$version PciRoot(0x0)/Pci(0x1F,0x2)\$"
echo "$(basename "$deb"): $(wc -l <<<"$contents") entries, unpacked and run"
