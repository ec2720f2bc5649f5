# What `cmake --install BUILD --prefix P` puts into P: the two tools, the
# library (shared and static), its header, CMake package and pkg-config file,
# the man pages and the driver image.
include(CMakePackageConfigHelpers)

install(TARGETS devpath bootsim RUNTIME DESTINATION bin)
install(TARGETS libdevpath_shared libdevpath_static EXPORT devpathTargets
        LIBRARY DESTINATION lib
        ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/devpath.h DESTINATION include)

install(EXPORT devpathTargets NAMESPACE devpath:: DESTINATION lib/cmake/devpath)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/devpathConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake-package/devpathConfig.cmake INSTALL_DESTINATION lib/cmake/devpath)
# Before 1.0 a minor version may change the API.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake-package/devpathConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake-package/devpathConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake-package/devpathConfigVersion.cmake
        DESTINATION lib/cmake/devpath)

configure_file(${CMAKE_SOURCE_DIR}/cmake/devpath.pc.in ${CMAKE_BINARY_DIR}/cmake-package/devpath.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake-package/devpath.pc DESTINATION lib/pkgconfig)

foreach(page IN ITEMS devpath.1 bootsim.1)
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${page})
    install(FILES ${CMAKE_SOURCE_DIR}/man/${page} DESTINATION share/man/man1)
  endif()
endforeach()

if(NVME_BUILD_IMAGE)
  install(FILES ${CMAKE_BINARY_DIR}/NvmePresenceDxe.efi DESTINATION lib/nvme-presence)
endif()
