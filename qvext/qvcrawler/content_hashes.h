// content_hashes: the crawler's set of contents already seen, so a page reached under a
// second URL is not stored twice. A content is keyed on its text with the markup taken
// out (comments, scripts, styles, tags and non-breaking spaces), through two independent
// 64-bit hashes kept as one 16-byte binary key: two different texts share a key only by
// a 128-bit collision. One set per crawler, shared by the spiders.
#pragma once

#include <cstdint>

struct d_string;
struct hash_string;
struct qvrwlock;

constexpr uint32_t CONTENT_HASHES_SIZE = 71143;   // initial dictionary size
constexpr uint32_t CONTENT_HASHES_KEY = 16;       // bytes of a key: two 64-bit hashes

struct content_hashes {
    hash_string *keys;   // one binary key per content seen
    qvrwlock *lock;      // read for lookups, write for additions
};

// Life cycle. init gives null when memory ran out (reported); free passes null.
content_hashes *init_content_hashes();
void free_content_hashes(content_hashes *set);

// 1 when the content's key was already present; otherwise it is recorded and 0 comes back
// (also when memory ran out, so a page is never dropped for want of a key). The length
// bytes are read up to the first NUL.
int is_seen_content_hashes(content_hashes *set, const char *content, uint64_t length);

// The text of the length bytes (read up to the first NUL) with the markup left out, into
// the cleared out: "<!--" to the next "-->", "<script" to "</script>", "<style" to
// "</style>" (any case), any other "<" to the next ">", and "&nbsp;" or "&nbsp" (any
// case). An unterminated comment, script, style or tag ends the text. 1, or 0 when out
// could not grow.
int strip_markup_content_hashes(d_string *out, const char *content, uint64_t length);
// The 16-byte key of the length bytes of text.
void key_content_hashes(const char *text, uint64_t length, unsigned char key[CONTENT_HASHES_KEY]);
