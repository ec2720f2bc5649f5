# libdevpath: the device-path conversions of the image code for other
# programs, behind the C API of include/devpath.h.
#
#   project_version     generated "project/version.h" (PROJECT_VERSION_TEXT), for
#                       devpath_version() and the tools' --version
#   host_text           host/text.cpp: hexadecimal and UTF-8 for host code
#   devpath_internal    static, the C API and its C++ side (lib/devpath_library.h)
#                       with the image's devpath and print code on the C
#                       library's allocator; for the tools built here
#   libdevpath_shared   libdevpath.so.MAJOR, exporting only devpath_*
#   libdevpath_static   libdevpath.a

configure_file(${CMAKE_SOURCE_DIR}/cmake/project_version.h.in
               ${CMAKE_BINARY_DIR}/generated/project/version.h @ONLY)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Position-independent and hidden by default, so the same objects make the
# shared library, whose version script then exports only the C API.
function(libdevpath_object_library name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

libdevpath_object_library(host_text_objects host/text.cpp)
add_library(host_text STATIC $<TARGET_OBJECTS:host_text_objects>)
target_include_directories(host_text PUBLIC ${CMAKE_SOURCE_DIR})

# The image's conversion layers (base, print, devpath: the layers' own source
# lists) without the platform globals, and with the pool backend of
# lib/host_pool.cpp in place of the firmware-backed base/pool.cpp.
set(LIBDEVPATH_IMAGE_SOURCES ${BASE_SOURCES} ${PRINT_SOURCES} ${DEVPATH_SOURCES})
list(REMOVE_ITEM LIBDEVPATH_IMAGE_SOURCES ${CMAKE_SOURCE_DIR}/base/pool.cpp ${CMAKE_SOURCE_DIR}/base/platform.cpp)
libdevpath_object_library(devpath_image_objects ${LIBDEVPATH_IMAGE_SOURCES} lib/host_pool.cpp)
target_compile_options(devpath_image_objects PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)

set(LIBDEVPATH_API_SOURCES lib/c_api.cpp lib/conversion.cpp lib/load_option.cpp lib/option_text.cpp lib/strict.cpp
    lib/strict_findings.cpp)
set(LIBDEVPATH_OBJECTS $<TARGET_OBJECTS:devpath_image_objects> $<TARGET_OBJECTS:host_text_objects>)

# The C++ side for the tools built here: the same code, linked statically.
add_library(devpath_internal STATIC ${LIBDEVPATH_API_SOURCES} $<TARGET_OBJECTS:devpath_image_objects>)
target_include_directories(devpath_internal PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(devpath_internal PUBLIC host_text PRIVATE project_version)

# The installed libraries compile the API sources themselves (so that CMake
# knows them as C++ libraries) and take the rest as objects.
foreach(kind IN ITEMS shared static)
  string(TOUPPER ${kind} type)
  add_library(libdevpath_${kind} ${type} ${LIBDEVPATH_API_SOURCES} ${LIBDEVPATH_OBJECTS})
  target_compile_definitions(libdevpath_${kind} PRIVATE DEVPATH_BUILDING)
  target_include_directories(libdevpath_${kind} PRIVATE ${CMAKE_SOURCE_DIR}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
  target_link_libraries(libdevpath_${kind} PRIVATE $<BUILD_INTERFACE:project_version>)
  set_target_properties(libdevpath_${kind} PROPERTIES
    OUTPUT_NAME devpath EXPORT_NAME devpath_${kind}
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endforeach()
set_target_properties(libdevpath_shared PROPERTIES
  EXPORT_NAME devpath VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/lib/devpath.map)
target_link_options(libdevpath_shared PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/lib/devpath.map)
# Every symbol resolved at link time, except in sanitizer builds, where the
# runtime comes with the program.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  target_link_options(libdevpath_shared PRIVATE -Wl,--no-undefined)
endif()
