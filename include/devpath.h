/*
 * libdevpath: UEFI device paths between their binary form and their text,
 * and UEFI load options (EFI_LOAD_OPTION) decoded and built.
 *
 * Conventions of every function here:
 *   - Texts in and out are UTF-8. A device path's text is UCS-2 in UEFI:
 *     UTF-8 input holding a character beyond U+FFFF, an encoded surrogate, a
 *     NUL or invalid UTF-8 is refused; a UCS-2 surrogate unit in binary input
 *     is returned as U+FFFD, so every text returned is valid UTF-8.
 *   - Every result is a new block from malloc that the caller releases with
 *     devpath_free (a decoded load option with devpath_load_option_free).
 *   - A null result (or a zero return) means failure. When ERROR is not null,
 *     error->message then says why, in the words of the `devpath` program
 *     ("node at byte 4 has length 2, below 4"); after a success it is empty.
 *   - The library keeps no state: any function may be called from several
 *     threads at once. It needs no setup and no teardown.
 *
 * Valid C99 and C++.
 */
#ifndef DEVPATH_H
#define DEVPATH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DEVPATH_BUILDING) && defined(__GNUC__)
#define DEVPATH_API __attribute__((visibility("default")))
#else
#define DEVPATH_API
#endif

typedef struct devpath_error {
  char message[256]; /* NUL-terminated UTF-8 */
} devpath_error;

/* Flags. */
#define DEVPATH_DISPLAY_ONLY 0x1u /* to text: the shorter display forms */
#define DEVPATH_SHORTCUTS 0x2u    /* to text: the shortcut forms (VenUtf8(), Uart(...)) */
/* From text: the strict conversion, which refuses where the lenient one
 * quietly builds something other than the text says, as `devpath from-text
 * --strict` does ("piece 1: \"Foo\" is not a node keyword (it would become a
 * file path)"; several findings joined by "; "). Checks of single parameters
 * join these as they are written. */
#define DEVPATH_STRICT 0x4u

/* The text of the binary device path of SIZE bytes at PATH: a NUL-terminated
 * UTF-8 string. The path ends at its end-of-entire-path node or at SIZE;
 * bytes after the end node are ignored. Null for a malformed path ("truncated
 * node header at byte N", "node at byte N has length L, below 4", "node at
 * byte N has length L but only R bytes remain") or when memory runs out. */
DEVPATH_API char *devpath_format(const void *path, size_t size, unsigned flags, devpath_error *error);

/* The binary device path of a UTF-8 text, ending with the end-of-entire-path
 * node; its size in bytes in *SIZE. The empty text gives just the end node.
 * Null on failure ("unbalanced parenthesis at character N", "cannot build
 * node N: Keyword(...)", "invalid UTF-8 at byte N"). */
DEVPATH_API void *devpath_parse(const char *text, size_t *size, unsigned flags, devpath_error *error);

/* Releases a result of this library; null is allowed. */
DEVPATH_API void devpath_free(void *p);

/* The library's version, "MAJOR.MINOR.PATCH". A static string. */
DEVPATH_API const char *devpath_version(void);

/*
 * Load options (UEFI 3.1.3): UINT32 Attributes, UINT16 FilePathListLength,
 * a NUL-terminated UCS-2 Description, FilePathListLength bytes of
 * FilePathList (one or more device paths, each ending with its own
 * end-of-entire-path node), then OptionalData to the end of the data. All
 * fields are little-endian.
 */
#define DEVPATH_LOAD_OPTION_ACTIVE 0x00000001u
#define DEVPATH_LOAD_OPTION_FORCE_RECONNECT 0x00000002u
#define DEVPATH_LOAD_OPTION_HIDDEN 0x00000008u
#define DEVPATH_LOAD_OPTION_CATEGORY 0x00001F00u /* mask */
#define DEVPATH_LOAD_OPTION_CATEGORY_BOOT 0x00000000u
#define DEVPATH_LOAD_OPTION_CATEGORY_APP 0x00000100u

typedef struct devpath_load_option {
  uint32_t attributes;        /* as stored, unknown bits included */
  char *description;          /* UTF-8, NUL-terminated */
  size_t path_count;          /* the paths of FilePathList (0 for an empty list) */
  char **paths;               /* PATH_COUNT texts, each as devpath_format gives it */
  void *file_path_list;       /* the raw FilePathList ... */
  size_t file_path_list_size; /* ... of FilePathListLength bytes */
  void *optional_data;        /* null when there is none */
  size_t optional_data_size;
} devpath_load_option;

/* Decodes the load option of SIZE bytes at DATA into *OPTION (whose fields
 * are then the caller's; release them with devpath_load_option_free). FLAGS
 * are devpath_format's, for the path texts. Returns 1 on success; 0 on
 * failure, with *OPTION zeroed and a message naming the byte offset, counted
 * from the start of the option, as `devpath load-option` prints it:
 *   "data ends at byte N, inside the 6-byte header"
 *   "description at byte 6 has no NUL inside the N bytes of data"
 *   "file path list at byte O of L bytes runs past the end of the N bytes of data"
 *   a malformed node ("truncated node header at byte N", "node at byte N has
 *    length L, below 4", "node at byte N has length L but only R bytes remain
 *    in the file path list")
 *   "device path at byte N does not end with an end node inside the L-byte
 *    file path list"
 * A program showing an option from a variable puts the variable's name in
 * front ("Boot0001: ..."), as `devpath` does. */
DEVPATH_API int devpath_load_option_decode(const void *data, size_t size, unsigned flags, devpath_load_option *option,
                                           devpath_error *error);

/* Releases the fields of a decoded option and zeroes it; null is allowed. */
DEVPATH_API void devpath_load_option_free(devpath_load_option *option);

/* Builds a load option: ATTRIBUTES as given (DEVPATH_LOAD_OPTION_ACTIVE for
 * an ordinary active boot option), the UTF-8 DESCRIPTION, one path for each
 * of the PATH_COUNT UTF-8 texts in PATHS (parsed as devpath_parse does with
 * FLAGS; at least one), then the OPTIONAL_DATA_SIZE bytes at OPTIONAL_DATA
 * (null when the size is 0). Returns the option, its size in *SIZE; null on
 * failure ("path 2: unbalanced parenthesis at character 3", "description:
 * invalid UTF-8 at byte 0", "the device paths take N bytes, more than the
 * 65535 a load option holds"). With DEVPATH_STRICT the paths are read as
 * `devpath make-load-option` reads them. */
DEVPATH_API void *devpath_load_option_build(uint32_t attributes, const char *description, const char *const *paths,
                                            size_t path_count, const void *optional_data, size_t optional_data_size,
                                            unsigned flags, size_t *size, devpath_error *error);

#ifdef __cplusplus
}
#endif

#endif /* DEVPATH_H */
