// vxtext: UTF-8 byte strings to and from the kernel's VXChar texts, as the kernel's
// transcoder and HTTP client meet them. Only scalar values are accepted both ways: an
// overlong form, a surrogate, a value past U+10FFFF or a cut sequence is malformed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/vxkernel.h"

constexpr int VX_TEXT_OK = 1;
constexpr int VX_TEXT_MALFORMED = 0;
constexpr int VX_TEXT_NO_ROOM = -1;

// n bytes into at most room units; *count receives the units written (0 unless OK).
int vx_decode_utf8(const uint8_t *bytes, size_t n, VXChar *out, size_t room, size_t *count);
// At most max units, stopping at a 0 unit, into at most room bytes (4 per unit always
// suffice); *count receives the bytes written (0 unless OK). No terminator is written.
int vx_encode_utf8(const VXChar *text, size_t max, char *out, size_t room, size_t *count);
