// The pattern data's binary form: a stand-alone file (header version 1, type 39287383, then
// the record) or a record nested in other objects' files. The writer produces versions 6 to
// 14 by the compatibility date; the reader takes versions 1 to 14.
#pragma once

#include <cstdint>
#include <cstdio>

struct tx_data;

constexpr int32_t TX_DATA_TYPE = 39287383;
constexpr int32_t TX_DATA_VERSION = 14;

// Whether every table the record indexes is there: writers and images refuse a record
// without, whose use would go through a null pointer.
bool complete_tx_data(const tx_data *data);
// Whether every name offset lies inside the names and the names end with a NUL: the name
// getters index without checks, so readers of stored records refuse others.
bool names_sound_tx_data(const tx_data *data);
// The version written for a compatibility date (0: none set).
int32_t version_for_date_tx_data(int32_t date);
// 1 when written (ferror checked), 0 on a write error.
int write_tx_data(FILE *file, const tx_data *data);
int write_version_tx_data(FILE *file, const tx_data *data, int32_t version);
int savef_tx_data(FILE *file, const tx_data *data);
// 1 when the file was written and closed without error.
int save_tx_data(const char *path, const tx_data *data);
// The new record (use count 0, owner 0), or null after the error.
tx_data *read_tx_data(FILE *file);
tx_data *load_tx_data(const char *path);
