// content_hashes: markup stripping and the 128-bit content key.
#include "qvcrawler/content_hashes.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvrwlock.h"
#include "zade/hash_string.h"

namespace {

// Decides whether a page's text has been met before. is_seen_content_hashes strips the markup into
// a temporary buffer, turns what is left into a 16-byte key made of two hashes, and looks that key
// up in a shared dictionary, adding it when it is absent. Stripping and hashing touch no shared
// state and run before the lock is taken; the dictionary is read and changed under the set's lock.
// The texts themselves are not kept, so equality rests on the key alone.
bool starts_with_nocase(const char *at, const char *end, std::string_view word)
{
    return static_cast<uint64_t>(end - at) >= word.size() && strncasecmp(at, word.data(), word.size()) == 0;
}

// Just past the first occurrence of word in [at, end) (any case when nocase), or null.
const char *skip_past(const char *at, const char *end, std::string_view word, bool nocase)
{
    // at must not lie past end, because the difference is taken as unsigned. The callers here keep
    // to that by skipping no more than the prefix they have just matched.
    for (; static_cast<uint64_t>(end - at) >= word.size(); at++) {
        if (nocase ? strncasecmp(at, word.data(), word.size()) == 0 : memcmp(at, word.data(), word.size()) == 0)
            return at + word.size();
    }
    return nullptr;
}

// FNV-1a over the bytes.
uint64_t fnv1a_content_hashes(const unsigned char *bytes, uint64_t length)
{
    uint64_t h = 14695981039346656037ull;
    for (uint64_t i = 0; i < length; i++) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A second hash with nothing in common with FNV: eight bytes at a time through a
// multiply-rotate step, the length folded in, and a final avalanche.
uint64_t mix_content_hashes(const unsigned char *bytes, uint64_t length)
{
    // The length goes into the seed because the tail below is padded with zeros: the single byte
    // 0x61 and the two bytes 0x61 0x00 give the same tail and differ by length alone.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
    uint64_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        word *= 0x87c37b91114253d5ull;
        word = (word << 31) | (word >> 33);
        h ^= word * 0x4cf5ad432745937full;
        h = ((h << 27) | (h >> 37)) * 5 + 0x52dce729;
    }
    uint64_t tail = 0;
    // At most seven bytes remain. With length 11 the loop above takes bytes 0 to 7, and bytes 8, 9
    // and 10 land at shifts 0, 8 and 16.
    for (uint64_t shift = 0; i < length; i++, shift += 8)
        tail |= static_cast<uint64_t>(bytes[i]) << shift;
    h ^= tail * 0x87c37b91114253d5ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

content_hashes *init_content_hashes()
{
    content_hashes *set = static_cast<content_hashes *>(qv_alloc0(sizeof(content_hashes)));
    if (set == nullptr)
        return nullptr;
    set->keys = init_hash_string(CONTENT_HASHES_SIZE, 0);
    set->lock = init_qvrwlock();
    // Both fields are assigned before either is tested, so free_content_hashes finds a pointer or
    // null in each of them.
    if (set->keys == nullptr || set->lock == nullptr) {
        free_content_hashes(set);
        return nullptr;
    }
    return set;
}

void free_content_hashes(content_hashes *set)
{
    if (set == nullptr)
        return;
    free_hash_string(set->keys);
    if (set->lock != nullptr)
        free_qvrwlock(set->lock);
    qv_free(set);
}

int strip_markup_content_hashes(d_string *out, const char *content, uint64_t length)
{
    // Cleared before the null test, so null content succeeds with an empty text.
    clear_d_string(out);
    if (content == nullptr)
        return 1;
    const void *nul = memchr(content, '\0', length);
    const char *end = nul != nullptr ? static_cast<const char *>(nul) : content + length;
    const char *at = content;
    const char *run = at;   // start of the text not yet copied
    // Text between run and at is kept and copied in one piece when markup or the end is met.
    // "a<b>c&nbsp;d" appends "a", then "c", then "d" and gives "acd"; nothing is put in place of
    // what was removed.
    while (at < end) {
        const char *next = nullptr;
        if (*at == '<') {
            // Tested before the plain tag, since a comment may hold '>': "<!-- a>b -->" taken as a
            // tag would end at the first '>' and leave "b -->" in the text.
            if (starts_with_nocase(at, end, "<!--"))
                next = skip_past(at + 4, end, "-->", false);
            else if (starts_with_nocase(at, end, "<script"))
                next = skip_past(at + 7, end, "</script>", true);
            else if (starts_with_nocase(at, end, "<style"))
                next = skip_past(at + 6, end, "</style>", true);
            else
                next = skip_past(at + 1, end, ">", false);
            if (next == nullptr)
                next = end;   // unterminated: the text ends here
        }
        else if (*at == '&' && starts_with_nocase(at, end, "&nbsp")) {
            next = at + 5;
            if (next < end && *next == ';')
                next++;
        }
        else {
            at++;
            continue;
        }
        if (at > run && !fast_strncat_d_string(out, run, static_cast<uint64_t>(at - run)))
            return 0;
        at = run = next;
    }
    if (at > run && !fast_strncat_d_string(out, run, static_cast<uint64_t>(at - run)))
        return 0;
    return 1;
}

void key_content_hashes(const char *text, uint64_t length, unsigned char key[CONTENT_HASHES_KEY])
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    const uint64_t first = fnv1a_content_hashes(bytes, length);
    const uint64_t second = mix_content_hashes(bytes, length);
    for (int i = 0; i < 8; i++) {
        key[i] = static_cast<unsigned char>(first >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(second >> (8 * i));
    }
}

int is_seen_content_hashes(content_hashes *set, const char *content, uint64_t length)
{
    if (set == nullptr)
        return 0;
    // Only a starting size: a 300-byte page asks for 300, a one-megabyte page for 4096, and the
    // buffer grows if the text needs more.
    d_string *stripped = init_d_string(length < 4096 ? length : 4096);
    if (stripped == nullptr || !strip_markup_content_hashes(stripped, content, length)) {
        free_d_string(stripped);
        return 0;
    }
    unsigned char key[CONTENT_HASHES_KEY];
    // Contents that strip to nothing share one key, so after the first of them the others count as
    // seen.
    key_content_hashes(get_buff_d_string(stripped), last_c_d_string(stripped), key);
    free_d_string(stripped);

    // A page already recorded is settled under the read lock, so spiders meeting known pages need
    // not exclude one another.
    lock_reader_qvrwlock(set->lock);
    const bool present = get_info_ws_hash_string(key, CONTENT_HASHES_KEY, set->keys) != QV_NONE;
    unlock_reader_qvrwlock(set->lock);
    if (present)
        return 1;
    // Looked up again under the write lock: two spiders with the same page must not both
    // find it new.
    lock_writer_qvrwlock(set->lock);
    int seen = get_info_ws_hash_string(key, CONTENT_HASHES_KEY, set->keys) != QV_NONE;
    if (!seen)
        add_elt_ws_hash_string(set->keys, key, CONTENT_HASHES_KEY, 1);
    unlock_writer_qvrwlock(set->lock);
    return seen;
}
