// vxtext: UTF-8 byte strings to and from the kernel's VXChar texts.
#include "qvhost/vxtext.h"

// A zero byte is decoded like any other and yields a 0 unit, whereas vx_encode_utf8 stops at one.
// On failure, out may already hold the units decoded before the bad byte.
int vx_decode_utf8(const uint8_t *bytes, size_t n, VXChar *out, size_t room, size_t *count)
{
    // Indexed by the number of continuation bytes: the least value that needs that many. C0 80
    // decodes to 0, below 0x80, so it is refused as overlong.
    static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    *count = 0;
    size_t units = 0;
    for (size_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        uint32_t c;
        size_t more;
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1Fu;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0Fu;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07u;
            more = 3;
        } else {
            return VX_TEXT_MALFORMED;
        }
        // Must precede the loop, which reads bytes[i + more]; i < n keeps the subtraction from
        // wrapping.
        if (n - i - 1 < more)
            return VX_TEXT_MALFORMED;
        for (size_t k = 1; k <= more; k++) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return VX_TEXT_MALFORMED;
            // E2 82 AC: c goes from 2 to 0x82 to 0x20AC.
            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        }
        if (c < smallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return VX_TEXT_MALFORMED;
        // Tested only once a valid character is ready, so text that exactly fills out succeeds.
        if (units == room)
            return VX_TEXT_NO_ROOM;
        out[units++] = c;
        i += more + 1;
    }
    *count = units;
    return VX_TEXT_OK;
}

int vx_encode_utf8(const VXChar *text, size_t max, char *out, size_t room, size_t *count)
{
    *count = 0;
    size_t used = 0;
    // max is tested before text[i] is read, so a text of max units needs no terminator.
    for (size_t i = 0; i < max && text[i] != 0; i++) {
        const uint32_t c = text[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return VX_TEXT_MALFORMED;
        uint8_t encoded[4];
        size_t n;
        if (c < 0x80) {
            encoded[0] = static_cast<uint8_t>(c);
            n = 1;
        } else if (c < 0x800) {
            encoded[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
            encoded[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            // 0x20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
            encoded[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
            encoded[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            encoded[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            encoded[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
            encoded[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
            encoded[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            encoded[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 4;
        }
        // Checked for the whole sequence, so a character is never cut; used never exceeds room, so
        // the subtraction cannot wrap.
        if (room - used < n)
            return VX_TEXT_NO_ROOM;
        for (size_t k = 0; k < n; k++)
            out[used++] = static_cast<char>(encoded[k]);
    }
    *count = used;
    return VX_TEXT_OK;
}
