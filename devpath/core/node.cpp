/*
 * Allocates zero-filled device-path nodes and defines the constant node that ends a path.
 */
#include "devpath/core/node.h"

#include "base/memory.h"

const EFI_DEVICE_PATH_PROTOCOL EndOfPathNode = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

EFI_DEVICE_PATH_PROTOCOL* NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  // The header writes below touch four bytes, so a Length of 3 would overrun the block.
  if (Length < NodeHeaderSize) return nullptr;
  auto* Node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocate(Length));
  if (Node == nullptr) return nullptr;
  ZeroBytes(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  SetNodeLength(Node, Length);
  return Node;
}
