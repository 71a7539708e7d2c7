// class_line: the first line of a class file, telling the word-list and byte statistics tools
// which bytes are word bytes. The plain form is 256 characters, '1' for a word byte; the
// Unicode form gives each byte 5 characters: the class character and the four hexadecimal
// digits of the byte's code point. Entries a short line does not reach are no word bytes with
// code point 0. No state.
#pragma once

#include <cstdint>

struct class_line {
    uint8_t word_byte[256];   // 1 when the byte is a word byte
    uint16_t codes[256];      // the byte's code point (Unicode form only, else 0)
};

// The first line of the file at path, in the plain (unicode 0) or Unicode form: 1, or 0
// after "Unable to open %s.\n" (code 0) when it cannot be opened or is no regular file.
int load_class_line(class_line *classes, const char *path, int unicode);
// The same over a line already in memory (length bytes, up to its first line end).
void parse_class_line(class_line *classes, const char *line, uint64_t length, int unicode);
