# Builds PE32+ EFI images from freestanding sources with clang for the x86-64
# Windows target and lld-link, then checks each result.
find_program(IMAGE_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(IMAGE_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(IMAGE_OBJDUMP NAMES objdump REQUIRED)

set(IMAGE_COMPILE_FLAGS
  --target=x86_64-unknown-windows -std=c++20 -Os
  -ffreestanding -fno-stack-protector -mno-red-zone -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-asynchronous-unwind-tables -mno-stack-arg-probe
  -mgeneral-regs-only -fno-unwind-tables -ffunction-sections -fdata-sections -fno-jump-tables
  -nostdlibinc -Wall -Wextra)
if(NVME_WARNINGS_AS_ERRORS)
  list(APPEND IMAGE_COMPILE_FLAGS -Werror)
endif()

# /Brepro: the header's time stamp is a hash of the content instead of the
# link time, so two builds of the same sources give the same bytes (and the
# same measured hash).
#
# Sources named in IMAGE_SIZE_FIRST_SOURCES are compiled with -Oz instead.
#
# add_efi_image(NAME SUBSYSTEM subsystem ENTRY symbol [KEEP symbol...] SOURCES file...
#               [OUTPUT_DIRECTORY dir] [ALLOW_NO_RELOCATIONS])
# builds ${CMAKE_BINARY_DIR}/NAME.efi. KEEP names symbols the link must keep
# although nothing in the image references them. ALLOW_NO_RELOCATIONS accepts
# an image with no absolute address in it (small test images).
function(add_efi_image name)
  cmake_parse_arguments(PARSE_ARGV 1 image "ALLOW_NO_RELOCATIONS" "SUBSYSTEM;ENTRY;OUTPUT_DIRECTORY" "KEEP;SOURCES")
  if(NOT image_OUTPUT_DIRECTORY)
    set(image_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set(objects)
  foreach(source IN LISTS image_SOURCES)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${CMAKE_BINARY_DIR}/image-obj/${object_name}.obj)
    if(NOT object IN_LIST IMAGE_OBJECTS_SEEN)
      set(flags ${IMAGE_COMPILE_FLAGS})
      if(source IN_LIST IMAGE_SIZE_FIRST_SOURCES)
        list(TRANSFORM flags REPLACE "^-Os$" "-Oz")
      endif()
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${IMAGE_CLANG} ${flags} -I${CMAKE_SOURCE_DIR}
                -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Image: compiling ${relative}"
        VERBATIM)
      list(APPEND IMAGE_OBJECTS_SEEN ${object})
      set(IMAGE_OBJECTS_SEEN ${IMAGE_OBJECTS_SEEN} PARENT_SCOPE)
    endif()
    list(APPEND objects ${object})
  endforeach()
  set(keep)
  foreach(symbol IN LISTS image_KEEP)
    list(APPEND keep /include:${symbol})
  endforeach()
  set(image ${image_OUTPUT_DIRECTORY}/${name}.efi)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${IMAGE_LLD_LINK} /subsystem:${image_SUBSYSTEM} /entry:${image_ENTRY} /nodefaultlib
            /machine:x64 /opt:ref /opt:icf /Brepro ${keep}
            /map:${image_OUTPUT_DIRECTORY}/${name}.map /out:${image} ${objects}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -DOBJDUMP=${IMAGE_OBJDUMP} -DSUBSYSTEM=${image_SUBSYSTEM}
            -DALLOW_NO_RELOCATIONS=${image_ALLOW_NO_RELOCATIONS}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_image.cmake
    DEPENDS ${objects} ${CMAKE_SOURCE_DIR}/cmake/check_image.cmake
    COMMENT "Image: linking and checking ${name}.efi"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${image})
endfunction()
