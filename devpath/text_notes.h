// Side notes of text-to-path conversion: what a parser met in a parameter
// and read past under the conversion's rules (a number that did not parse,
// a word that is none of its field's words, ...). The conversion itself
// ignores them and builds the same path with or without a sink; a stricter
// caller collects them and refuses the text.
#pragma once

#include "uefi/base.h"

// An empty parameter is a parameter left out, which every parser reads by its
// own rule (0, all ones, a default word): it is never noted.
enum class TextNoteKind : UINT8 {
  NumberNotParsed,      // a number parameter with no number at its start (stored as 0)
  NumberTrailingText,   // a number followed by characters that are not part of it
  NumberTooWide,        // a number that does not fit its field (stored cut) or 64 bits
  UnknownWord,          // a word that is none of its field's words
  GuidNotParsed,        // a GUID parameter that is not a whole GUID (stored as zero)
  Ipv4NotParsed,        // an IPv4 address parameter that is not a whole address
  Ipv6NotParsed,        // an IPv6 address parameter that is not a whole address
  HexAddressNotParsed,  // a MAC or Bluetooth address that is not exactly its hexadecimal digits
  ExtraParameters,      // more parameters than the keyword takes; Parameter is the first unread one
};

struct TextNote {
  TextNoteKind Kind;
  UINTN Node;       // the piece of the text, from 1, as in the conversion's error messages
  UINTN Parameter;  // the parameter of that piece, from 1
};

// Where notes go: Record is called once per note, in text order, with
// Context passed through. Image code and host code can both provide one.
struct TextNoteSink {
  void (*Record)(void* Context, const TextNote* Note);
  void* Context;
};
