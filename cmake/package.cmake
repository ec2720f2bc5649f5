# `cpack -G DEB` in the build directory: one Debian package with everything
# cmake/install.cmake installs, under /usr (the tools, the man pages, the
# driver image in /usr/lib/nvme-presence/, the library and its development
# files).
set(CPACK_PACKAGE_NAME nvme-presence)
set(CPACK_PACKAGE_VENDOR "The NvmePresenceDxe authors")
set(CPACK_PACKAGE_CONTACT "The NvmePresenceDxe authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UEFI NVMe presence driver, device-path library and host tools")
set(CPACK_PACKAGE_DESCRIPTION
    "The NvmePresenceDxe UEFI boot-service driver image, libdevpath (UEFI device paths between binary and text, and load options, with a C API), and the devpath and bootsim tools.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binaries link (dpkg-shlibdeps), a shlibs
# file and the ldconfig trigger for libdevpath.so.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
