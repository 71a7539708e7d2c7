// multi_phrase_matcher: several query phrase matchers, one per language or per named user
// configuration, loaded from a text list ("language:file" lines) or a configuration list
// ("name: file, USER=file" lines). Loaded once on one thread, then read-only.
#pragma once

#include <cstdint>

struct dl_tab;
struct hash_string;
struct phrase_matcher;

constexpr uint32_t MULTI_PHRASE_MATCHER_ROOM = 100;     // initial room of both tables
constexpr uint32_t MULTI_PHRASE_MATCHER_BUCKETS = 163;  // of the names table, made on the first name

struct multi_phrase_matcher {
    int32_t count;                // reference count, 0 as made
    int32_t owner;
    uint32_t nb;                  // phrase matchers held
    uint32_t room;                // entries the pointer table has room for
    dl_tab *language_ids;         // one language number per phrase matcher (0 for a named one)
    phrase_matcher **matchers;    // nb phrase matchers, one reference each
    int32_t names_flag;           // 1 once a phrase matcher was added under a name
    int32_t padding;
    hash_string *names;           // name to index, or null
};

// ---------------------------------------------------------------- life cycle
multi_phrase_matcher *init_multi_phrase_matcher();   // empty; null when memory ran out
// Nothing unless owner matches; above one reference drops one; else releases every phrase
// matcher with owner, the tables and the record.
void rm_multi_phrase_matcher(multi_phrase_matcher *multi, int32_t owner);
// Appends pm under language (no name). 1, or 0 when the tables could not grow.
int add_language_multi_phrase_matcher(multi_phrase_matcher *multi, uint32_t language, phrase_matcher *pm);
// Appends pm under name (which then maps to the new index, also when it named an earlier
// one) and sets the names flag. No reference is added: the multi-phrase matcher takes the
// caller's. 1, or 0 for an empty name or when the tables could not grow (pm stays the caller's).
int add_key_data_multi_phrase_matcher(multi_phrase_matcher *multi, const char *name, phrase_matcher *pm);

// ---------------------------------------------------------------- look-ups (borrowed)
// The first phrase matcher of that language, or null (language 0, the unknown one, names none).
phrase_matcher *get_phm_multi_phrase_matcher(const multi_phrase_matcher *multi, uint32_t language);
// The one stored under name; else the name read as a language name or code; or null.
phrase_matcher *get_phm_from_name_multi_phrase_matcher(const multi_phrase_matcher *multi, const char *name);
// The cursor advanced over spaces and tabs.
const char *skip_spaces_multi_phrase_matcher(const char *cursor);

// ---------------------------------------------------------------- lists
// Text list: "#" lines are comments; other lines "language:file" (a bare file name is taken
// in the list's directory; lines without ':' are skipped); each file is a phrase-matcher
// file. Null after "Unable to open %s.", and when any line names an unknown language or a
// file that does not load (every line is still read; nothing of the list remains).
multi_phrase_matcher *load_txt_multi_phrase_matcher(const char *path);
// Configuration list: "#" lines are comments; other lines "name : item, item ..." where an
// item "USER=file" names a user phrase file and any other a phrase-matcher file (the last of
// each kind on a line counts; bare names are taken in the configuration's directory). A
// line without ':' or without items is skipped. Null after "Unable to open %s." or at the
// first file that does not load or add (nothing loaded remains).
multi_phrase_matcher *load_config_multi_phrase_matcher(const char *path);
