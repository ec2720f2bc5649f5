// The C API from C++: the header's extern "C" block.
#include <devpath.h>

#include <iostream>
#include <memory>
#include <string>

int main() {
  devpath_error error;
  std::size_t size = 0;
  // std::unique_ptr<void> cannot use the default deleter, so devpath_free is named in the type; it
  // runs on every return.
  std::unique_ptr<void, decltype(&devpath_free)> path(devpath_parse("Pci(0x1F,0x2)", &size, 0, &error), &devpath_free);
  if (!path) return 1;
  std::unique_ptr<char, decltype(&devpath_free)> text(devpath_format(path.get(), size, DEVPATH_DISPLAY_ONLY, &error),
                                                      &devpath_free);
  if (!text) return 1;
  std::cout << devpath_version() << " " << text.get() << " " << size << "\n";
  // Characters count from 0: P is 0, c is 1, i is 2, and the parenthesis left open is 3.
  return devpath_parse("Pci(0x1F", &size, 0, &error) == nullptr &&
                 std::string(error.message) == "unbalanced parenthesis at character 3"
             ? 0
             : 1;
}
