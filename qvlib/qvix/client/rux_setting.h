// rux_setting: what a new index is set up with through the index handler: its fields with
// their kinds (written as the collection configuration) and the paths of its word and
// sentence tokenizers. A setting belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;

// Field kinds: the line each adds before the field's "std:N:N" line.
constexpr int32_t RUX_SETTING_AUTH = 1;       // "auth:N"
constexpr int32_t RUX_SETTING_AUTHTYPE = 2;   // "authtype:N"
constexpr int32_t RUX_SETTING_BOOLEAN = 3;    // "bol:N"
constexpr int32_t RUX_SETTING_DATE = 4;       // "date:N"
constexpr int32_t RUX_SETTING_URL = 5;        // "url:N"
constexpr int32_t RUX_SETTING_TEXT = 6;       // the "std" line only
constexpr int32_t RUX_SETTING_INFO = 7;       // "info:N"
constexpr int32_t RUX_SETTING_INT = 8;        // "int:N"

struct rux_setting {
    d_strings *names;          // field names, in order of addition
    dl_tab *kinds;             // parallel to names: RUX_SETTING_*; other kinds write nothing
    uint32_t nb_fields;
    d_string *tokenizer;       // path of the word tokenizer file
    d_string *sent_tokenizer;  // path of the sentence tokenizer file
};

rux_setting *init_rux_setting();                // empty; null when memory ran out
void free_rux_setting(rux_setting *setting);    // null passes
void clear_rux_setting(rux_setting *setting);   // no fields, empty paths

// Appends a field: 1, or 0 when name is not a valid field name (see is_field_name_ruxdoc: a
// colon or a line end would break the configuration line) or memory ran out.
int add_field_rux_setting(rux_setting *setting, const char *name, int32_t kind);
// 0, or -1 without change when no regular file exists at path (or it holds a line end).
int set_tokenizer_rux_setting(rux_setting *setting, const char *path);
int set_sent_tokenizer_rux_setting(rux_setting *setting, const char *path);
const char *get_tokenizer_rux_setting(const rux_setting *setting);        // borrowed; "" when unset
const char *get_sent_tokenizer_rux_setting(const rux_setting *setting);   // borrowed; "" when unset

// The configuration lines of the fields, in order, to file; nothing for a null file. 1, or 0
// on a write error.
int fwrite_rux_setting(const rux_setting *setting, FILE *file);
