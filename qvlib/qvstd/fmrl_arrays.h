// fmrl arrays: long, float and string arrays behind one interface that keep their elements
// either in memory (mode 0: a dl_tab, df_tab or d_strings) or in private temporary files
// through a disk-array editor (mode 1), chosen per pool; and the fmrl engine that pools
// them for reuse. One thread per array or engine.
#pragma once

#include <cstdint>

#include "qvstd/disk_arrays.h"

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dp_tab;

constexpr int32_t FMRL_IN_MEMORY = 0;
constexpr int32_t FMRL_ON_DISK = 1;

struct fmrl_long_array {
    uint32_t count;              // elements
    int32_t mode;                // FMRL_IN_MEMORY or FMRL_ON_DISK
    dl_tab *table;               // mode 0
    char *path;                  // mode 1: the temporary file (qv_tempfile, owner-only)
    long_array_editor *editor;   // mode 1
};

struct fmrl_float_array {
    uint32_t count;
    int32_t mode;
    df_tab *table;
    char *path;
    float_array_editor *editor;
};

struct fmrl_string_array {
    uint32_t count;
    int32_t mode;
    d_strings *strings;            // mode 0
    char *index_path;              // mode 1
    char *data_path;               // mode 1
    string_array_editor *editor;   // mode 1
};

struct fmrl_engine {
    int32_t mode;                // of the arrays it makes
    uint32_t nb_long;            // pooled arrays of each kind
    dp_tab *long_arrays;
    uint32_t nb_float;
    dp_tab *float_arrays;
    uint32_t nb_string;
    dp_tab *string_arrays;
};

// Life cycle. Mode 1 creates its files in the temporary directory with qv_tempfile. Null
// when memory ran out or after "fmrl: no temporary file could be made" (code 0).
fmrl_long_array *init_fmrl_long_array(int32_t mode);
fmrl_float_array *init_fmrl_float_array(int32_t mode);
fmrl_string_array *init_fmrl_string_array(int32_t mode);
// Frees the table, or closes the editor and removes its files (data first); null passes.
void free_fmrl_long_array(fmrl_long_array *array);
void free_fmrl_float_array(fmrl_float_array *array);
void free_fmrl_string_array(fmrl_string_array *array);
// Count 0; mode 0 clears the table, mode 1 reopens its files empty. 1, or 0 when the files
// could not be reopened (the array then holds nothing and refuses writes).
int clear_fmrl_long_array(fmrl_long_array *array);
int clear_fmrl_float_array(fmrl_float_array *array);
int clear_fmrl_string_array(fmrl_string_array *array);

// Elements. Setters raise the count to index + 1; 1, or 0 when memory ran out or the file
// refused the write (reported). Getters give 0 (null for strings, out emptied) past the count.
int set_at_fmrl_long_array(fmrl_long_array *array, uint32_t index, int32_t value);
int set_at_fmrl_float_array(fmrl_float_array *array, uint32_t index, float value);
int32_t get_at_fmrl_long_array(fmrl_long_array *array, uint32_t index);
float get_at_fmrl_float_array(fmrl_float_array *array, uint32_t index);
int append_fmrl_string_array(fmrl_string_array *array, const char *text);
char *get_at_fmrl_string_array(fmrl_string_array *array, uint32_t index, d_string *out);
uint32_t get_number_of_elements_fmrl_long_array(const fmrl_long_array *array);
uint32_t get_number_of_elements_fmrl_float_array(const fmrl_float_array *array);
uint32_t get_number_of_elements_fmrl_string_array(const fmrl_string_array *array);
uint64_t get_size_fmrl_long_array(const fmrl_long_array *array);       // 4 × the count
uint64_t get_size_fmrl_float_array(const fmrl_float_array *array);
// On disk the editor's size; in memory the strings' bytes plus 4 per string.
uint64_t get_size_fmrl_string_array(const fmrl_string_array *array);
// Windows of the editor in mode 1; nothing in mode 0 (add gives 0).
uint32_t add_cache_fmrl_long_array(fmrl_long_array *array);
uint32_t add_cache_fmrl_float_array(fmrl_float_array *array);
uint32_t add_cache_fmrl_string_array(fmrl_string_array *array);
void use_cache_fmrl_long_array(fmrl_long_array *array, uint32_t window);
void use_cache_fmrl_float_array(fmrl_float_array *array, uint32_t window);
void use_cache_fmrl_string_array(fmrl_string_array *array, uint32_t window);

// Engine. get_ gives the newest pooled array of the kind, cleared, or a new one in the
// engine's mode (null as the constructors). release_ pools the array in mode 0, frees it
// (files removed) in mode 1, and does nothing in another mode.
fmrl_engine *init_fmrl_engine(int32_t mode);
fmrl_long_array *get_long_array_fmrl_engine(fmrl_engine *engine);
fmrl_float_array *get_float_array_fmrl_engine(fmrl_engine *engine);
fmrl_string_array *get_string_array_fmrl_engine(fmrl_engine *engine);
void release_long_array_fmrl_engine(fmrl_engine *engine, fmrl_long_array *array);
void release_float_array_fmrl_engine(fmrl_engine *engine, fmrl_float_array *array);
void release_string_array_fmrl_engine(fmrl_engine *engine, fmrl_string_array *array);
void free_fmrl_engine(fmrl_engine *engine);   // every pooled array (long, float, string; newest first); null passes
