// euc: the EUC table, a two-way map between EUC-JP two-byte codes of JIS X 0208 and UTF-16
// code units, kept as two key-sorted arrays searched by bisection. It is built from the JIS
// X 0208 text table, stored inside the Japanese dictionary, and converts single codes,
// strings and files. Codes outside the table (ASCII among them) pass through unchanged.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t EUC_TABLE_FILE_TYPE = 435435096;
constexpr int32_t EUC_TABLE_VERSION = 1;
constexpr uint32_t EUC_TABLE_PAIRS = 6900;                       // room for this many pairs
constexpr uint32_t EUC_TABLE_FIRST = 2;                          // entries 0 and 1 carry nothing
constexpr uint32_t EUC_TABLE_VALUES = EUC_TABLE_FIRST + EUC_TABLE_PAIRS;   // value i at key i + 6900
constexpr uint32_t EUC_TABLE_ENTRIES = EUC_TABLE_VALUES + EUC_TABLE_PAIRS;  // 13802
constexpr uint32_t EUC_TABLE_LINE_BYTES = 200;                   // line buffer of the text table
constexpr int EUC_END_OF_FILE = 0xFFFF;                          // geteucc at the end

// Each array: keys in entries 2..6901 (ascending; unused key slots hold 0 and sort first),
// the value of key i in entry i + 6900.
struct euc_table {
    int32_t count;                         // use count; rm_euc_table frees at 0
    uint16_t euc[EUC_TABLE_ENTRIES];       // EUC codes as keys, Unicode units as values
    uint16_t uni[EUC_TABLE_ENTRIES];       // Unicode units as keys, EUC codes as values
};

// Life cycle. init_euc_table: a new zero-filled table (count 0); null when no memory.
// rm_euc_table: frees the table when its count is 0, else counts one use down; null passes.
euc_table *init_euc_table();
void rm_euc_table(euc_table *table);

// Text table: lines "0xSSSS\t0xJJJJ\t0xUUUU" (the JIS code at columns 10-13, the Unicode
// value at 17-20, counting from 1); the EUC code is the JIS code + 0x8080. Takes at most 6900
// pairs and stops at a last line that is exactly "EOF". Lines too short for both fields or
// with non-hexadecimal digits there (comments among them) give no pair; a line longer than
// the 200-byte buffer is read as one. A new table, or null when no memory.
euc_table *build_euc_table(FILE *file);

// File layout (little-endian int32 values):
//   435435096, 1, then 6900 records: EUC key i, its Unicode value, Unicode key i, its EUC value
// write_euc_table: 1, or 0 on a write error or a null table (raised).
int write_euc_table(FILE *file, const euc_table *table);
// A new table (count 0); null after "Incorrect type (not an EUC_TABLE)\n", for a version other
// than 1 (silently), or after "Truncated EUC table\n" (the file ends inside its version or its
// records) / "Corrupt EUC table\n" (a value past 16 bits).
euc_table *read_euc_table(FILE *file);

// Single codes: the mapped code, or the code itself when the table does not hold it.
uint16_t uni2euc(uint16_t code, const euc_table *table);
uint16_t euc2uni(uint16_t code, const euc_table *table);

// Strings. little_endian set writes (or reads) two-byte EUC codes low byte first.
// uni2euc_str: the units of text up to its 0 unit as EUC bytes into out (out_size bytes,
// 2 × units + 1 always suffice), zero-terminated; conversion stops before a code that would
// not fit with the terminator. Returns the last converted code, 1 for an empty text (and 0
// when out_size is 0: nothing written).
int uni2euc_str(char *out, uint64_t out_size, const uint16_t *text, const euc_table *table, int little_endian);
// euc2uni_str: the EUC bytes of text up to its 0 byte as code units into out (out_size
// units; strlen(text) + 1 always suffice), zero-terminated; a lead byte just before the 0
// byte gives no unit. Returns the number of units written including the 0 unit (0 when
// out_size is 0).
int euc2uni_str(uint16_t *out, uint64_t out_size, const char *text, const euc_table *table, int little_endian);

// Files. geteucc: the next character (a byte below 128, else two bytes as one code, the first
// high unless little_endian); a lead byte at the end comes alone; EUC_END_OF_FILE at the end.
// puteucc: one byte for codes up to 255, else two; the code, or EUC_END_OF_FILE on a write
// error.
int geteucc(FILE *file, int little_endian);
int puteucc(int code, FILE *file, int little_endian);
// euc2uni_file: the EUC input as UTF-16 high byte first. uni2euc_file: UTF-16 input (high
// byte first unless a byte-order mark says otherwise) as EUC, two-byte codes low byte first
// for a little-endian input. The bytes FF FF and the unit U+FFFF are characters like any
// other: only the end of the input ends. Both: 1, or 0 on a read or write error.
int euc2uni_file(FILE *out, FILE *in, const euc_table *table);
int uni2euc_file(FILE *out, FILE *in, const euc_table *table);
