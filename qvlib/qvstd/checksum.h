// Checksummed resource files: an additive checksum stamped in front of a file and checked
// by the loaders of character-language identifiers, Unicode tokenizers and character maps
// while the process-wide switch qv_do_checksum is on. Those loaders report a mismatch
// themselves ("Corrupted file: %s.\n") and skip the 8 header bytes of a stamped file.
#pragma once

#include <cstdint>

// Checksummed file layout (little-endian):
//   int32   magic               1212121212 (0x483F807C)
//   int32   checksum            of every byte from offset 8 to the end
//   rest    the file's former content, unchanged
constexpr int32_t QV_CHECKSUM_MAGIC = 1212121212;
constexpr uint32_t QV_CHECKSUM_HEADER_SIZE = 8;

// Answers of qv_checksum_filename.
constexpr int QV_CHECKSUM_MISMATCH = 0;   // header present, checksum wrong
constexpr int QV_CHECKSUM_ABSENT = 1;     // no header: read the file from its start
constexpr int QV_CHECKSUM_MATCH = 2;      // header present and right: skip 8 bytes

// Process-wide switch, 1 at start: nonzero makes the loaders verify. Set at start-up only.
extern int32_t qv_do_checksum;
void set_checksum(int value);                       // sets qv_do_checksum

// Sum of 347 × (byte + 1) over the bytes, modulo 100000000.
uint32_t compute_checksum_buff(const char *buffer, uint32_t length);
// Stamps the file: a new file with the header and the old content replaces it (same
// directory, same permissions; a link's target is stamped). A file that already carries
// the header is left as it is. Raises (code 0) "Unable to open %s." when it does not open
// and "Unable to write %s." when the new file cannot be made; the file is then unchanged.
void qv_make_checksum(const char *path);
// QV_CHECKSUM_MATCH, QV_CHECKSUM_MISMATCH, or QV_CHECKSUM_ABSENT (also for a file shorter
// than 8 bytes, and after raising "Unable to open %s." when it does not open).
int qv_checksum_filename(const char *path);
