// html_tkz: the HTML tokenizer. It cuts HTML into alternating tags and text runs and, as a
// tokenizer kind (TKZO_HTML_WORD), hands out the text runs alone or tags and runs alike.
// Composed with a character-set tokenizer of letters it is the word tokenizer spellers
// make for themselves (init_word_html_tkz). It is not a parser: comments, entities and
// attribute quotes mean nothing to it, and it is never stored in tokenizer files.
#pragma once

#include <cstdint>

struct image_extent;
struct plmr;
struct tokenizer_o;

// What the scanners find at an offset.
constexpr int32_t HTML_TOKEN_TEXT = 1;         // a text run
constexpr int32_t HTML_TOKEN_TAG = 2;          // a tag closed by ">"
constexpr int32_t HTML_TOKEN_OPEN_TAG = 3;     // a tag the text ends inside

struct html_tkz {
    int32_t count;       // use count
    int32_t owner;       // owner tag; -1 on a record that lies in an image
    int32_t keep_tags;   // 0: only text runs are tokens; nonzero: tags are tokens too
};

// Image of the kind: the tokenizer record block, then at the next multiple of 8 the record
// as three int32 (count, owner, keep_tags), brought up to 16 bytes.
constexpr uint64_t HTML_TKZ_IMAGE_RECORD = 12;

// Life cycle.
html_tkz *init_html_tkz(int32_t keep_tags);   // count 0, owner 0; null when memory ran out
// Nothing unless owner matches; above count 1 the count drops, otherwise the record is
// freed. Null and records in an image pass.
void rm_html_tkz(html_tkz *record, int32_t owner);

// Scanning from offset start of the NUL-terminated text (start at most its length): 1 when a
// token starts there, its last offset in *end and its HTML_TOKEN_ kind in *kind; 0 at the
// NUL. A "<" starts a tag that runs to the next ">" (kind 2) or to the text's last byte
// (kind 3); anything else a text run up to the byte before the next "<" or the last byte.
int find_next_html_token(const char *text, int32_t start, int32_t *end, int32_t *kind);
// The same, but a tag beginning with "<script" or "<SCRIPT" runs to the first "</script" or
// "</SCRIPT" after it and the ">" right after those eight bytes (kind 2); without that ">"
// it ends at the byte after them (kind 3), and never past the text's last byte (kind 3).
int find_next_html_token2(const char *text, int32_t start, int32_t *end, int32_t *kind);

// As a tokenizer object: first_token, next_token, getToken (init_token), rmToken (rm_token),
// cpToken (cp_token), rm, mem, serialize and rm_client_shmem; no write or read. Tokens set
// start, end (inclusive offsets), text and progress (the offset after the token), nothing
// else; the first scans from 0, the next from the previous end + 1, passing over tags when
// keep_tags is 0; null when nothing is left. rm: nothing unless owner matches (a record over
// an image, owner -1, is freed by rm_client_shmem alone); above count 1 the count drops,
// otherwise the record is released with the owner and the object freed.
// Wraps a record, taking one use of it when its owner is 0; null when memory ran out.
tokenizer_o *html_tkz_to_tokenizer_o(html_tkz *record);
// A tokenizer object of the kind with no record yet (it then cuts as keep_tags 0).
tokenizer_o *init_html_tkz_tokenizer_o();
// A new HTML tokenizer object with its own record; null when memory ran out.
tokenizer_o *init_html_tkzo_o(int32_t keep_tags);
// Image size: the record block and the kind's 12 bytes, each brought up to a multiple of 8.
uint64_t mem_html_tkzo_o(tokenizer_o *tk);
uint64_t serialize_html_tkzo_o(tokenizer_o *tk, void *dest);   // the image at dest (8-aligned); its size
// A new object (from pool when given; owner -1) over the image's record, used in place;
// null after the corruption error (another kind, a record outside the extent) or no memory.
tokenizer_o *offset_pointers_html_tkzo_o(const void *image, const image_extent *extent, plmr *pool);
void rm_client_shmem_html_tkzo_o(tokenizer_o *tk);   // frees an object made by relocation

// The word tokenizer of the spellers: the HTML tokenizer composed with a character-set
// tokenizer whose word bytes are A-Z, a-z and the Latin-1 letters; its tokens are the letter
// words of the text runs (and, with keep_tags, of the tags), with offsets in the whole
// text. Null when memory ran out.
tokenizer_o *init_word_html_tkz(int32_t keep_tags);
