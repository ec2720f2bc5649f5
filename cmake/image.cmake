# Builds the PE32+ EFI boot-service driver from the image sources with clang
# for the x86-64 Windows target and lld-link, then checks the result.
find_program(IMAGE_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(IMAGE_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(IMAGE_OBJDUMP NAMES objdump REQUIRED)

set(IMAGE_COMPILE_FLAGS
  --target=x86_64-unknown-windows -std=c++20 -Os
  -ffreestanding -fno-stack-protector -mno-red-zone -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-asynchronous-unwind-tables -mno-stack-arg-probe
  -mgeneral-regs-only -fno-unwind-tables -ffunction-sections -fdata-sections
  -nostdlibinc -Wall -Wextra -Werror)

function(add_driver_image name)
  set(objects)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${CMAKE_BINARY_DIR}/image-obj/${object_name}.obj)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${IMAGE_CLANG} ${IMAGE_COMPILE_FLAGS} -I${CMAKE_SOURCE_DIR}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Image: compiling ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(image ${CMAKE_BINARY_DIR}/${name}.efi)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${IMAGE_LLD_LINK} /subsystem:efi_boot_service_driver /entry:DriverEntry /nodefaultlib
            /machine:x64 /opt:ref /opt:icf
            /include:NodeToTextTable /include:TextToNodeTable
            /map:${CMAKE_BINARY_DIR}/${name}.map /out:${image} ${objects}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -DOBJDUMP=${IMAGE_OBJDUMP}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_image.cmake
    DEPENDS ${objects} ${CMAKE_SOURCE_DIR}/cmake/check_image.cmake
    COMMENT "Image: linking and checking ${name}.efi"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${image})
endfunction()
