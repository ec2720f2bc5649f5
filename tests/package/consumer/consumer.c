/* Converts a path both ways and decodes a load option with the installed
 * library; prints one line per result. */
#include <devpath.h>
#include <stdio.h>
#include <string.h>

/* Any step that fails ends the run with status 1. The last call must be refused, so status 0 also
   means that a bad path was rejected. */
int main(void) {
  devpath_error error;
  size_t size;
  void *path = devpath_parse("PciRoot(0x0)/Pci(0x1F,0x2)", &size, 0, &error);
  if (path == NULL) return 1;
  char *text = devpath_format(path, size, 0, &error);
  /* The path is freed before the check of text, so that neither return leaks it. */
  devpath_free(path);
  if (text == NULL) return 1;
  printf("%s %s\n", devpath_version(), text);
  devpath_free(text);

  const char *paths[] = {"HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)"};
  void *option = devpath_load_option_build(DEVPATH_LOAD_OPTION_ACTIVE, "Disk", paths, 1, "xy", 2, 0, &size, &error);
  if (option == NULL) return 1;
  devpath_load_option decoded;
  int ok = devpath_load_option_decode(option, size, 0, &decoded, &error);
  devpath_free(option);
  if (!ok) return 1;
  printf("%s %s %zu\n", decoded.description, decoded.paths[0], decoded.optional_data_size);
  devpath_load_option_free(&decoded);

  /* Bytes 2 and 3 hold the node's length, low byte first: 2, less than the 4-byte header itself,
     so formatting must fail. */
  if (devpath_format("\x01\x01\x02\x00", 4, 0, &error) != NULL) return 1;
  printf("%s\n", error.message);
  return 0;
}
