# The C examples of examples/, built against the library in the tree as the
# README shows them (strict C99), and run as tests.
foreach(example IN ITEMS convert_path decode_load_option)
  add_executable(example_${example} examples/${example}.c)
  target_link_libraries(example_${example} PRIVATE libdevpath_shared)
  set_target_properties(example_${example} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(example_${example} PRIVATE -pedantic)
  # The sanitizers' C++ runtime, which the library needs, comes with the C++
  # driver only.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set_target_properties(example_${example} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endforeach()
if(NVME_BUILD_TESTS)
  add_test(NAME example_convert_path COMMAND example_convert_path "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)")
  set_tests_properties(example_convert_path PROPERTIES PASS_REGULAR_EXPRESSION
    "^02010C00D041030A0000000001010600021F03120A000000FFFF00007FFF0400\nPciRoot\\(0x0\\)/Pci\\(0x1F,0x2\\)/Sata\\(0x0,0xFFFF,0x0\\)\n$")
  add_test(NAME example_decode_load_option COMMAND example_decode_load_option)
  set_tests_properties(example_decode_load_option PROPERTIES PASS_REGULAR_EXPRESSION
    "^\\* Example disk\n  PciRoot\\(0x0\\)/Pci\\(0x1F,0x2\\)/Sata\\(0x0,0xFFFF,0x0\\)/HD\\(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000\\)/\\\\EFI\\\\BOOT\\\\BOOTX64.EFI\n$")
endif()
