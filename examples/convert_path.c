/* Converts a device path both ways with libdevpath: the text given on the
 * command line to its bytes, and those bytes back to text.
 *
 *   cc convert_path.c -ldevpath -o convert_path
 *   ./convert_path 'PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)'
 */
#include <devpath.h>
#include <stdio.h>

int main(int argc, char **argv) {
  const char *text = argc > 1 ? argv[1] : "PciRoot(0x0)/Pci(0x1F,0x2)";
  devpath_error error;
  size_t size;
  unsigned char *path = devpath_parse(text, &size, 0, &error);
  if (path == NULL) {
    fprintf(stderr, "convert_path: %s\n", error.message);
    return 1;
  }
  for (size_t i = 0; i < size; i++) printf("%02X", path[i]);
  printf("\n");

  char *back = devpath_format(path, size, DEVPATH_DISPLAY_ONLY, &error);
  devpath_free(path);
  if (back == NULL) {
    fprintf(stderr, "convert_path: %s\n", error.message);
    return 1;
  }
  printf("%s\n", back);
  devpath_free(back);
  return 0;
}
