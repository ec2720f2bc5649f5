# Tests of what leaves the build: the library's exports, the installation and
# programs built against it, the Debian package, and the image's bytes. They
# link plain programs against the library, so sanitizer builds leave them out
# (NVME_PACKAGE_TESTS OFF).
option(NVME_PACKAGE_TESTS "Test the installation, the package and the image's reproducibility" ON)
if(NOT NVME_PACKAGE_TESTS)
  return()
endif()
set(package_tests ${CMAKE_SOURCE_DIR}/tests/package)
set(compilers CC=${CMAKE_C_COMPILER} CXX=${CMAKE_CXX_COMPILER})

add_test(NAME library_exports_only_its_api
         COMMAND ${package_tests}/exported_symbols.sh $<TARGET_FILE:libdevpath_shared>
                 libdevpath.so.${PROJECT_VERSION_MAJOR})
add_test(NAME install_and_use
         COMMAND ${CMAKE_COMMAND} -E env ${compilers} ${package_tests}/install_test.sh
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME debian_package
         COMMAND ${CMAKE_COMMAND} -E env ${compilers} ${package_tests}/deb_test.sh
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
# Both install the same build tree: one at a time.
set_tests_properties(install_and_use debian_package PROPERTIES RESOURCE_LOCK build_tree_install TIMEOUT 300)
if(NVME_BUILD_IMAGE)
  add_test(NAME image_is_reproducible
           COMMAND ${package_tests}/reproducible_image.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/NvmePresenceDxe.efi)
  set_tests_properties(image_is_reproducible PROPERTIES TIMEOUT 300)
endif()
