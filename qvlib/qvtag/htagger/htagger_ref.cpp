// htagger_ref: hand-made reference tags keyed by character span ("start end" -> tag),
// read from a reference file, for comparing the pattern tagger's output with them.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kSpanBuckets = 1237;

// from may equal end, which gives null, but must not lie beyond it. The parser keeps to this by
// starting each search at most one byte after a byte it has found.
const char *find_byte(const char *from, const char *end, char byte)
{
    const void *at = memchr(from, byte, static_cast<size_t>(end - from));
    return static_cast<const char *>(at);
}

// One reference line "[<digit>... (start-end) ... :tag)": the key and the tag into the
// two strings; false for a line that does not follow the form.
bool parse_reference_line(const char *line, size_t length, d_string *key, d_string *tag)
{
    // Each search starts after the previous hit, so the marks must come in this order. "[1 (4-8)
    // dogs:NNS)" gives the key "4 8" and the tag "NNS"; a colon before the span is not considered.
    const char *end = line + length;
    if (length < 2 || line[0] != '[' || !isdigit(static_cast<unsigned char>(line[1])))
        return false;
    const char *open = find_byte(line + 2, end, '(');
    if (open == nullptr)
        return false;
    const char *dash = find_byte(open + 1, end, '-');
    if (dash == nullptr)
        return false;
    const char *close = find_byte(dash + 1, end, ')');
    if (close == nullptr)
        return false;   // the tag follows the ')'
    const char *colon = find_byte(close + 1, end, ':');
    if (colon == nullptr)
        return false;
    // One extra colon is skipped, so "dogs::NNS)" also gives "NNS".
    const char *from = colon + 1;
    if (from < end && *from == ':')
        from++;
    const char *tag_end = find_byte(from, end, ')');
    if (tag_end == nullptr)
        tag_end = end;
    // The key must have the form get_tag_htagger_ref prints, two numbers with one space between.
    // The digits are copied as written, so a span "04-8" is stored as "04 8" and a look-up of 4
    // and 8 misses it.
    strncpy_d_string(key, open + 1, static_cast<uint64_t>(dash - open - 1));
    d_string_add_char(key, ' ');
    fast_strncat_d_string(key, dash + 1, static_cast<uint64_t>(close - dash - 1));
    strncpy_d_string(tag, from, static_cast<uint64_t>(tag_end - from));
    return true;
}

}   // namespace

htagger_ref *init_htagger_ref()
{
    auto *ref = static_cast<htagger_ref *>(qv_alloc0(sizeof(htagger_ref)));
    if (ref == nullptr)
        return nullptr;
    ref->spans = init_hash_string(kSpanBuckets, 1);
    if (ref->spans == nullptr) {
        qv_free(ref);
        return nullptr;
    }
    // The reference holds a use of its table, which rm_htagger_ref gives back through
    // rm_hash_string.
    ref->spans->count++;
    return ref;
}

void rm_htagger_ref(htagger_ref *ref, int32_t owner)
{
    if (!release_owned_use_record(ref, owner))
        return;
    rm_hash_string(ref->spans, owner);
    qv_free(ref);
}

void clear_htagger_ref(htagger_ref *ref)
{
    if (ref != nullptr)
        clear_hash_string(ref->spans);
}

int load_htagger_ref(htagger_ref *ref, const char *path)
{
    if (ref == nullptr || path == nullptr)
        return 0;
    // The old spans go before the file is opened, so after a failed open the table is empty. That
    // case raises the error and still returns 1; 0 is for a null argument.
    clear_htagger_ref(ref);
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return 1;
    }
    d_string *key = init_d_string(32);
    d_string *tag = init_d_string(32);
    if (key != nullptr && tag != nullptr) {
        line_reader lines(in);
        // Lines that do not follow the form are passed over without an error.
        while (lines.next())
            if (parse_reference_line(lines.text(), lines.size(), key, tag))
                add_string_elt_hash_string(ref->spans, get_buff_d_string(key), get_buff_d_string(tag));
    }
    free_d_string(key);
    free_d_string(tag);
    fclose(in);
    return 1;
}

int get_tag_htagger_ref(d_string *out, int32_t start, int32_t end, const htagger_ref *ref)
{
    if (out == nullptr)
        return 0;
    // out is emptied first, so a span without a tag does not leave the text of an earlier call
    // behind.
    clear_d_string(out);
    if (ref == nullptr)
        return 0;
    // The longest key is two numbers of 11 characters, a space and the NUL, 24 bytes. The look-up
    // is by the exact span: 4 and 7 do not find "4 8".
    char key[32];
    snprintf(key, sizeof key, "%d %d", start, end);
    return get_string_hash_string(out, key, ref->spans) != QV_NONE ? 1 : 0;
}
