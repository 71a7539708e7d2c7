// text_o: the text interface of the thesaurus. A text gives up to n bytes from a position;
// its kinds are the Huffman-coded text held in memory (hf_text.h), the same text left in its
// file (hf_text_file.h) and a plain file read at byte offsets (afile.h). Positions are bit
// positions for the two Huffman kinds and byte offsets for the plain file. The shell knows
// the kinds only through their tags and their reading constructors.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

struct d_string;
struct text_o;

constexpr uint32_t TEXT_O_HF_TEXT = 30293;        // Huffman text in memory; also its file form's type
constexpr uint32_t TEXT_O_HF_TEXT_FILE = 302913;  // Huffman text read from its file
constexpr uint32_t TEXT_O_AFILE = 393843;         // plain file

// The operation slots, in order. An empty slot is null.
struct text_o_slots {
    // Up to length bytes from position into out (NUL-terminated); the bytes put there.
    uint32_t (*getDsAt)(text_o *text, d_string *out, uint32_t position, uint32_t length) = nullptr;
    int (*writeO)(text_o *text, FILE *file) = nullptr;   // tag then body; 1, or 0 on a write error
    void *(*readO)(text_o *text, FILE *file) = nullptr;  // the body after the tag: the kind's record
                                                         // (also stored in text), or null
    void (*rmO)(text_o *text) = nullptr;                 // drops one use (see rm_text_o)
};

struct text_o {
    int32_t count;        // uses held
    uint32_t kind;        // kind tag
    void *object;         // the kind's record; null until built or read
    text_o_slots slots;   // filled by the kind's constructor in one assignment
};

// Life cycle. Constructors give null only when a memory handler returned.
text_o *init_text_o();                // every field zero
// Drops one use through the rmO slot: with 2 uses or more the count is lowered, otherwise
// the text, its kind's record and what it owns are freed. Null and an empty slot pass.
void rm_text_o(text_o *text);
void free_text_o_record(text_o *text);   // the shell record alone (the kinds' rmO use it)

// Access.
uint32_t get_ds_at_text_o(text_o *text, d_string *out, uint32_t position, uint32_t length);   // 0 without a slot

// Files. Inside a text-and-index combination a text is its kind tag then the kind's form.
// A reader for tags this library does not know. Set before any text is read (start-up);
// null means none.
using text_o_read_hook = text_o *(*)(FILE *file, uint32_t tag);
extern std::atomic<text_o_read_hook> external_read_text_o;
// Reads a tag, then the text: through external_read_text_o when set, else
// read_internal_text_o. New text, or null after the reader's error.
text_o *read_text_o(FILE *file);
// Tag 30293: the on-file kind when hf_text_onfile() is on, else the in-memory one. Any other
// tag: null after "Unknown object type: the link between read_fsobject andfso->read might be
// missing. You should probably update thefunction read_fsobject".
text_o *read_internal_text_o(FILE *file, uint32_t tag);
// The process-wide choice of the kind read for tag 30293. Set it before texts are read;
// nothing turns it off.
int hf_text_onfile();
void set_hf_text_onfile();

// Up to n bytes of the file under descriptor fd from byte offset on, by positioned reads:
// no stream position is moved, so threads sharing one file read without a lock. The bytes
// read (fewer at the file's end, 0 on an error).
uint32_t read_at_text_o(int fd, int64_t offset, void *dest, uint32_t n);

// Tools. For every line of in that starts with an unsigned decimal number, the length bytes
// of text at that position, printed "%s\n" on out.
void view_pos_from_file_text_o(FILE *out, FILE *in, uint32_t length, text_o *text);
// Creates the file, empty; 1, or 0 after "I can't open %s in write mode.".
int save_text_o(const char *path);
