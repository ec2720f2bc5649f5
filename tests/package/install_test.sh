#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks that exactly the promised
# files arrive, then builds a C and a C++ program outside the tree against the
# prefix, once through find_package and once through pkg-config, and runs them.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d /tmp/devpath-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(bin/bootsim bin/devpath include/devpath.h
  lib/cmake/devpath/devpathConfig.cmake lib/cmake/devpath/devpathConfigVersion.cmake
  lib/cmake/devpath/devpathTargets.cmake lib/cmake/devpath/devpathTargets-BUILDTYPE.cmake
  lib/libdevpath.a lib/libdevpath.so lib/libdevpath.so.0 lib/libdevpath.so.VERSION
  lib/pkgconfig/devpath.pc)
[[ -f "$build/NvmePresenceDxe.efi" ]] && expected+=(lib/nvme-presence/NvmePresenceDxe.efi)
for page in devpath.1 bootsim.1; do
  [[ -f "$source/man/$page" ]] && expected+=(share/man/man1/$page)
done
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' \
  | sed -E 's|devpathTargets-[a-z]+\.cmake$|devpathTargets-BUILDTYPE.cmake|; s|libdevpath\.so\.[0-9]+\.[0-9]+\.[0-9]+$|libdevpath.so.VERSION|' \
  | sort)
if [[ "$actual" != "$(printf '%s\n' "${expected[@]}" | sort)" ]]; then
  echo "installed files differ from the promised list:"
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") || true
  exit 1
fi
[[ -L "$prefix/lib/libdevpath.so" && -L "$prefix/lib/libdevpath.so.0" ]] || { echo "library links missing"; exit 1; }
"$prefix/bin/devpath" --version | grep -qx 'devpath [0-9]*\.[0-9]*\.[0-9]*'

version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/devpath.pc")
expect_c="$version PciRoot(0x0)/Pci(0x1F,0x2)
Disk HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000) 2
node at byte 0 has length 2, below 4"
expect_cxx="$version Pci(0x1F,0x2) 10"

check() {  # check WHAT EXPECTED PROGRAM
  local got
  got=$("$3") || { echo "$1 failed"; exit 1; }
  [[ "$got" == "$2" ]] || { echo "$1 printed:"; echo "$got"; echo "instead of:"; echo "$2"; exit 1; }
}

# find_package(devpath)
cmake -S "$source/tests/package/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="${CC:-cc}" -DCMAKE_CXX_COMPILER="${CXX:-c++}" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null
check "find_package C program" "$expect_c" "$work/consumer/consumer_c"
check "find_package C++ program (static library)" "$expect_cxx" "$work/consumer/consumer_cxx"

# pkg-config: the C program on the shared library, the C++ one on the static.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
${CC:-cc} -std=c99 -Wall -Werror "$source/tests/package/consumer/consumer.c" -o "$work/pc_c" \
  $(pkg-config --cflags --libs devpath) -Wl,-rpath,"$(pkg-config --variable=libdir devpath)"
check "pkg-config C program" "$expect_c" "$work/pc_c"
${CXX:-c++} -std=c++17 -Wall -Werror "$source/tests/package/consumer/consumer.cpp" -o "$work/pc_cxx" \
  $(pkg-config --cflags devpath) "$(pkg-config --variable=libdir devpath)/libdevpath.a" \
  $(pkg-config --libs-only-l --static devpath | sed 's/-ldevpath//')
check "pkg-config C++ program (static library)" "$expect_cxx" "$work/pc_cxx"
echo "installed and used: $(printf '%s ' "${expected[@]}")"
