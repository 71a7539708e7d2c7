// u_classifier: the hashed string classifier seen through UCS-2 keys, for the Chinese and
// Japanese segmenters: keys are converted to UTF-8, asked of the classifier, and string
// infos converted back. It adds no data: in files it is exactly its classifier.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier;
struct d_string;
struct d_ustring;

struct u_classifier {
    int32_t count;      // use count
    int32_t owner;      // owner tag
    classifier *cl;     // one use held; or null
};

// Life cycle.
u_classifier *init_u_classifier();   // count 0, owner 0, no classifier; null without memory
// Nothing unless owner matches; with 2 uses or more the count drops; otherwise the
// classifier is released (rm_classifier with owner) and the record freed. Null passes.
void rm_u_classifier(u_classifier *u, int32_t owner);

// Per-caller scratch of the look-ups, so a caller making many of them (a segmenter, once per
// lattice edge) allocates once per text rather than per look-up. One per thread: the
// look-ups write into it.
struct u_classifier_engine {
    d_string *key;    // the key in UTF-8
    d_string *info;   // the entry's string info in UTF-8
};

// Life cycle of the scratch: null without memory; null passes the release.
u_classifier_engine *init_u_classifier_engine();
void free_u_classifier_engine(u_classifier_engine *engine);

// Look-ups; the key is a NUL-terminated UCS-2 string, info the info number (16 bits).
// 1 with out replaced by the entry's string info in UCS-2; 0 for an absent key or a
// classifier without string infos, out then untouched.
int lookup_string_entry_u_classifier(d_ustring *out, const uint16_t *key, uint32_t info, const u_classifier *u);
// As lookup_string_entry_u_classifier with the engine's scratch (0 for a null engine): a
// caller looking up word after word allocates only when a key or info outgrows it.
int lookup_string_entry_u_classifier_engine(d_ustring *out, const uint16_t *key, uint32_t info, const u_classifier *u,
                                            u_classifier_engine *engine);
// The entry's string info read as a decimal number (its leading digits, as atol reads
// them; 0 when it begins with none), or QV_NONE when absent.
uint32_t lookup_num_entry_u_classifier(const uint16_t *key, uint32_t info, const u_classifier *u);
// As lookup_num_entry_u_classifier over the count units key[0 .. count - 1] (no NUL needed:
// the key may be a stretch of a longer text; count 0 reads up to the key's NUL), with the
// engine's scratch; allocates only when a key or info outgrows it. QV_NONE too when the
// engine is null or the scratch cannot grow.
uint32_t lookup_num_entry_u_classifier_engine(const uint16_t *key, uint64_t count, uint32_t info,
                                              const u_classifier *u, u_classifier_engine *engine);

// Files: the held classifier as write_classifier writes it; 1, or 0 on a write error.
int write_u_classifier(FILE *file, const u_classifier *u);
// A new record over load_classifier / read_classifier, the classifier's count raised by
// one; null after the classifier reader's error or without memory.
u_classifier *load_u_classifier(const char *path);
u_classifier *read_u_classifier(FILE *file);
