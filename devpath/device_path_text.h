// Whole-path conversion between binary device paths and their text.
#pragma once

#include "devpath/text_notes.h"
#include "uefi/base.h"

// Why a conversion failed, as a UCS-2 text ("node at byte 4 has length 2,
// below 4"). Empty after a success.
struct DevicePathError {
  CHAR16 Message[128];
};

// The text of a binary path of Size bytes, a new pool string the caller frees
// with PoolFree; null for a malformed path or when memory runs out (never a
// truncated text).
CHAR16* DevicePathToText(const void* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                         DevicePathError* Error);
// The same conversion, with the text's length in characters (its terminator
// not counted) in *Length on success, for callers that would measure it.
CHAR16* DevicePathToTextCounted(const void* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                DevicePathError* Error, UINTN* Length);

// The binary path of a text, ending with the end-of-entire-path node: a new
// pool buffer the caller frees with PoolFree, its size in *Size; null with a
// message on failure.
EFI_DEVICE_PATH_PROTOCOL* TextToDevicePath(const CHAR16* Text, UINTN* Size, DevicePathError* Error);

// The same conversion, with every note of every parameter handed to Notes
// (devpath/text_notes.h). The path, its size and the error are exactly those
// of TextToDevicePath; Notes may be null.
EFI_DEVICE_PATH_PROTOCOL* TextToDevicePathNoted(const CHAR16* Text, UINTN* Size, DevicePathError* Error,
                                                const TextNoteSink* Notes);

// The same conversion into Out, a pool buffer (base/pool_buffer.h) that the
// caller keeps from one conversion to the next, so that a run of texts
// reuses one block instead of allocating one each: the path replaces Out's
// bytes (Out->Size its size), or on failure Out holds none and the message
// is in Error; Out keeps its memory either way, for the caller to release.
struct PoolBuffer;
bool TextToDevicePathInto(const CHAR16* Text, PoolBuffer* Out, DevicePathError* Error);

// Appends the text of one node, choosing between its printer and the generic
// form as whole-path conversion does. The node must be at least 4 bytes long
// and its Length must lie inside the caller's buffer.
struct TextAccumulator;
void AppendNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
