/* Decodes a load option (a Boot#### variable's data) with libdevpath. With a
 * file name, reads that efivarfs file (4 bytes of attributes, then the data);
 * without one, builds an option first and decodes that.
 *
 *   cc decode_load_option.c -ldevpath -o decode_load_option
 *   ./decode_load_option /sys/firmware/efi/efivars/Boot0000-8be4df61-93ca-11d2-aa0d-00e098032b8c
 */
#include <devpath.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned char *read_variable(const char *name, size_t *size) {
  FILE *file = fopen(name, "rb");
  unsigned char *data = malloc(65536 + 4);
  if (file == NULL || data == NULL) {
    if (file != NULL) fclose(file);
    free(data);
    return NULL;
  }
  *size = fread(data, 1, 65536 + 4, file);
  fclose(file);
  return data;
}

int main(int argc, char **argv) {
  devpath_error error;
  unsigned char *data;
  int built = argc <= 1; /* built by the library: released with devpath_free */
  size_t size;
  const unsigned char *option;
  size_t option_size;
  if (argc > 1) {
    data = read_variable(argv[1], &size);
    if (data == NULL || size < 4) {
      fprintf(stderr, "decode_load_option: cannot read a variable from %s\n", argv[1]);
      free(data);
      return 1;
    }
    option = data + 4, option_size = size - 4;
  } else {
    const char *paths[] = {
        "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,"
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI"};
    data = devpath_load_option_build(DEVPATH_LOAD_OPTION_ACTIVE, "Example disk", paths, 1, NULL, 0, 0, &size, &error);
    if (data == NULL) {
      fprintf(stderr, "decode_load_option: %s\n", error.message);
      return 1;
    }
    option = data, option_size = size;
  }

  devpath_load_option decoded;
  int ok = devpath_load_option_decode(option, option_size, 0, &decoded, &error);
  if (built)
    devpath_free(data);
  else
    free(data);
  if (!ok) {
    fprintf(stderr, "decode_load_option: %s\n", error.message);
    return 1;
  }
  printf("%s%s\n", decoded.attributes & DEVPATH_LOAD_OPTION_ACTIVE ? "* " : "  ", decoded.description);
  for (size_t i = 0; i < decoded.path_count; i++) printf("  %s\n", decoded.paths[i]);
  if (decoded.optional_data_size != 0) printf("  %zu bytes of optional data\n", decoded.optional_data_size);
  devpath_load_option_free(&decoded);
  return 0;
}
