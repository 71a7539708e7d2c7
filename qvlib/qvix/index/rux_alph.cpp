// The word table: lookups and additions, freezing, copies and merges, the case rule, and
// the alphabet-object wrapper. Files are in rux_alph_io.cpp.
#include "qvix/index/rux_alph.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_error_log.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"
#include "qvstd/spaced_primes.h"
#include "qvtkzo/character_normalizer.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

const char kFreeTermPrefix[] = "xybt-";
const char kStdTermPrefix[] = "stbt-";
constexpr double kRebuildLoad = 0.8;     // entries per bucket that trigger a bigger hash
constexpr double kRebuildGrowth = 1.5;
constexpr uint32_t kScratchSize = 100;

// Tables released so far: a cache that knows a table by its address tells by this count
// whether the address may since have been given to another table.
std::atomic<uint64_t> released_tables{0};

void free_words(rux_alph_words *words)
{
    if (words == nullptr)
        return;
    free_hash_string(words->hash);
    qv_free(words->heads);
    qv_free(words->marks);
    free_dl_tab(words->next);
    qv_free(words);
}

// Empty chains over the spaced prime closest to buckets, or null (no memory, reported).
rux_alph_words *init_chains(uint32_t buckets)
{
    auto *words = static_cast<rux_alph_words *>(qv_alloc0(sizeof(rux_alph_words)));
    if (words == nullptr)
        return nullptr;
    words->nb_buckets = qv_spaced_primes_closest(buckets);
    words->heads = static_cast<uint32_t *>(qv_alloc(uint64_t{words->nb_buckets} * sizeof(uint32_t)));
    words->marks = static_cast<uint8_t *>(qv_alloc0(words->nb_buckets));
    words->next = init_dl_tab(RUX_ALPH_OFFSETS);
    if (words->heads == nullptr || words->marks == nullptr || words->next == nullptr) {
        free_words(words);
        return nullptr;
    }
    std::fill(words->heads, words->heads + words->nb_buckets, QV_NONE);
    return words;
}

// A table with a word hash of the given bucket count, or null (no memory, reported).
rux_alph *make_table(uint32_t buckets)
{
    auto *table = static_cast<rux_alph *>(qv_alloc0(sizeof(rux_alph)));
    if (table == nullptr)
        return nullptr;
    table->count = 1;
    table->nb_bytes = 1;   // byte 0 stays reserved so that offset 0 means "no text"
    table->words = init_chains(buckets);
    table->offsets = init_dl_tab(RUX_ALPH_OFFSETS);
    table->strings = init_d_string(RUX_ALPH_BUFFER);
    table->types = init_d_string(RUX_ALPH_TYPES);
    if (table->words == nullptr || table->offsets == nullptr || table->strings == nullptr ||
        table->types == nullptr) {
        rm_rux_alph(table, 0);
        return nullptr;
    }
    table->strings->length = 1;
    return table;
}

// The stored text of an own id, or null.
const char *own_text(const rux_alph *table, uint32_t id)
{
    if (id >= table->nb_offsets)
        return nullptr;
    const auto offset = static_cast<uint32_t>(get_at_dl_tab(table->offsets, id));
    if (offset == 0 || offset >= table->nb_bytes)
        return nullptr;
    return table->strings->buff + offset;
}

// What a look-up learnt of its key, so that a word added after it is not hashed and
// measured again: its length (no end byte), bucket over nb_buckets (0: not known) and mark.
struct key_probe {
    uint64_t length = 0;
    uint32_t bucket = 0;
    uint32_t nb_buckets = 0;
    uint8_t mark = 0;
};

// The word's bit in its bucket's marks, by a hash other than the bucket's: words of one chain
// mostly differ in it.
uint8_t mark_of(const char *text, uint64_t length)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint64_t i = 0; i < length; i++)
        h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
    return static_cast<uint8_t>(1u << (h >> 61));
}

// The own id of key in the chains, or QV_NONE.
uint32_t find_in_chains(const rux_alph *table, const char *key, key_probe *probe)
{
    const rux_alph_words *words = table->words;
    uint64_t length;
    const uint32_t bucket = qv_hash_string::hash_text(0, key, words->nb_buckets, &length);
    const uint8_t mark = mark_of(key, length);
    *probe = {length, bucket, words->nb_buckets, mark};
    // Most new words are told absent here, without the reads of the chain's ids and texts,
    // each a wait for memory.
    if ((words->marks[bucket] & mark) == 0)
        return QV_NONE;
    const int32_t *offsets = get_pointer_dl_tab(table->offsets);
    const int32_t *next = get_pointer_dl_tab(words->next);
    // Words of one chain mostly differ at their first byte: that is checked without a call.
    for (uint32_t id = words->heads[bucket]; id != QV_NONE; id = static_cast<uint32_t>(next[id])) {
        const char *text = table->strings->buff + offsets[id];
        if (text[0] == key[0] && std::strcmp(text, key) == 0)
            return id;
    }
    return QV_NONE;
}

uint32_t find_own_id(const rux_alph *table, const char *key, key_probe *probe)
{
    if (table->frozen)
        return get_info_static_hash_string(key, table->frozen_words);
    return table->words->hash != nullptr ? get_info_hash_string(key, table->words->hash)
                                         : find_in_chains(table, key, probe);
}

// Puts own id (its text stored) at the head of its bucket's chain; fails only when its
// slot in next cannot be made. probe, when it was taken over the present buckets, gives
// the bucket.
bool link_in_chains(rux_alph *table, uint32_t id, const key_probe &probe = {})
{
    rux_alph_words *words = table->words;
    uint32_t bucket = probe.bucket;
    uint8_t mark = probe.mark;
    if (probe.nb_buckets != words->nb_buckets) {
        const char *text = own_text(table, id);
        uint64_t length;
        bucket = qv_hash_string::hash_text(0, text, words->nb_buckets, &length);
        mark = mark_of(text, length);
    }
    if (set_at_dl_tab(words->next, id, static_cast<int32_t>(words->heads[bucket])) == nullptr)
        return false;
    words->heads[bucket] = id;
    words->marks[bucket] |= mark;
    return true;
}

// The word index over 1.5 times the buckets. Its words are relinked in id order, which is
// the order they came in: the chains are those of a hash given them afresh, and no word is
// copied, so the words are not held twice while the index grows.
bool grow_words(rux_alph *table)
{
    rux_alph_words *words = table->words;
    const auto buckets = static_cast<uint32_t>(words->nb_buckets * kRebuildGrowth);
    if (words->hash != nullptr) {
        if (rehash_text_keys_hash_string(words->hash, buckets) != 1)
            return false;
        words->nb_buckets = words->hash->nb_buckets;
        return true;
    }
    const uint32_t nb_buckets = qv_spaced_primes_closest(buckets);
    auto *heads = static_cast<uint32_t *>(qv_alloc(uint64_t{nb_buckets} * sizeof(uint32_t)));
    auto *marks = static_cast<uint8_t *>(qv_alloc0(nb_buckets));
    if (heads == nullptr || marks == nullptr) {
        qv_free(heads);
        qv_free(marks);
        return false;
    }
    std::fill(heads, heads + nb_buckets, QV_NONE);
    qv_free(words->heads);
    qv_free(words->marks);
    words->heads = heads;
    words->marks = marks;
    words->nb_buckets = nb_buckets;
    // next already has a slot for every id: relinking cannot fail.
    for (uint32_t id = 0; id < words->nb_keys; id++)
        link_in_chains(table, id);
    return true;
}

bool store_own_text(rux_alph *table, uint32_t id, const char *key, const key_probe &probe)
{
    if (own_text(table, id) != nullptr)
        return true;
    const uint64_t length = (probe.nb_buckets != 0 ? probe.length : strlen(key)) + 1;
    if (uint64_t{table->nb_bytes} + length > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Word table text buffer full\n");
        return false;
    }
    table->strings->length = table->nb_bytes;
    if (!memcat_d_string(table->strings, key, length) ||
        set_at_dl_tab(table->offsets, id, static_cast<int32_t>(table->nb_bytes)) == nullptr)
        return false;
    if (id >= table->nb_offsets)
        table->nb_offsets = id + 1;
    table->nb_bytes += static_cast<uint32_t>(length);
    table->strings->length = table->nb_bytes;
    return true;
}

// A new own id for key; QV_NONE when memory ran out (reported).
uint32_t add_own_word(rux_alph *table, const char *key, const key_probe &probe)
{
    if (table->frozen) {
        // A request's error trap gets the error and the word is not added.
        if (get_qv_error_trap() != nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't modify serialized alph");
            return QV_NONE;
        }
        qv_diag(QV_DIAG_OUTPUT, "can't modify serialized alph\n");
        qv_diag_flush();
        qv_fatal_text(nullptr);
    }
    rux_alph_words *words = table->words;
    if (words->nb_keys >= kRebuildLoad * words->nb_buckets && !grow_words(table))
        return QV_NONE;
    const uint32_t id = table->nb_ids;
    if (set_at_d_string(table->types, id, get_word_type_rux_alph(key)) == nullptr)
        return QV_NONE;
    if (words->hash != nullptr) {
        if (add_elt_hash_string(words->hash, key, id) == HASH_STRING_ADD_FAILED)
            return QV_NONE;
    } else {
        // The chains hold the word by its stored text. Its chain slot is made first, so that
        // a text once stored is always linked (a later word would otherwise find the id's
        // text taken).
        if (set_at_dl_tab(words->next, id, static_cast<int32_t>(QV_NONE)) == nullptr || !store_own_text(table, id, key, probe))
            return QV_NONE;
        link_in_chains(table, id, probe);
    }
    words->nb_keys++;
    table->types->length = id + 1;
    table->nb_ids = id + 1;
    return id;
}

// A hash_string given the chained words in id order: the same buckets and chains, which
// the frozen form is made from. Null when no memory.
hash_string *chains_to_hash_string(const rux_alph *table)
{
    // A hash is made over the spaced prime above its size: one below gives this very count.
    hash_string *hash = init_hash_string(table->words->nb_buckets - 1, 0);
    for (uint32_t id = 0; hash != nullptr && id < table->words->nb_keys; id++)
        if (add_elt_hash_string(hash, own_text(table, id), id) == HASH_STRING_ADD_FAILED) {
            free_hash_string(hash);
            hash = nullptr;
        }
    return hash;
}

bool is_boolean_term(const char *word)
{
    // Most words begin with neither prefix's first letter: one byte sends them away.
    if (word[0] != kFreeTermPrefix[0] && word[0] != kStdTermPrefix[0])
        return false;
    return strncmp(word, kFreeTermPrefix, 5) == 0 || strncmp(word, kStdTermPrefix, 5) == 0;
}

// The C library's classification and lower-case tables of the calling thread's locale:
// the answers of isalpha, isspace and tolower, in whatever locale the program set, without a
// call per byte.
struct ctype_tables {
#if defined(__GLIBC__)
    const unsigned short *classes = *__ctype_b_loc();
    const int32_t *lower = *__ctype_tolower_loc();
    bool alpha(unsigned char c) const { return (classes[c] & _ISalpha) != 0; }
    bool space(unsigned char c) const { return (classes[c] & _ISspace) != 0; }
    char to_lower(unsigned char c) const { return static_cast<char>(lower[c]); }
#else
    bool alpha(unsigned char c) const { return isalpha(c) != 0; }
    bool space(unsigned char c) const { return isspace(c) != 0; }
    char to_lower(unsigned char c) const { return static_cast<char>(tolower(c)); }
#endif
    bool same_locale(const ctype_tables &other) const
    {
#if defined(__GLIBC__)
        return classes == other.classes && lower == other.lower;
#else
        (void)other;
        return false;   // no way to tell: made again for every text
#endif
    }
};

// The first step of the case rule as one byte table: each letter replaced by its lower-case
// form. Made once per thread and locale (glibc's tables are fixed for a locale); in the C
// locale it is ASCII's, which a loop applies many bytes at a time.
struct letter_lowering {
    ctype_tables of;
    char table[256];
    bool ascii;   // the table lowers A-Z and changes nothing else

    void make()
    {
        ascii = true;
        for (uint32_t c = 0; c < 256; c++) {
            const auto byte = static_cast<unsigned char>(c);
            table[c] = of.alpha(byte) ? of.to_lower(byte) : static_cast<char>(byte);
            const char plain = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(byte);
            ascii = ascii && table[c] == plain;
        }
    }
    void apply(char *p, uint64_t n) const
    {
        if (ascii) {
            uint64_t i = 0;
            // Eight bytes at a time: a byte's top bit marks A-Z among the bytes below 0x80.
            constexpr uint64_t ones = 0x0101010101010101ull, tops = ones << 7;
            for (uint64_t w; i + 8 <= n; i += 8) {
                std::memcpy(&w, p + i, 8);
                const uint64_t low7 = w & ~tops;
                const uint64_t from_a = low7 + ones * (0x80 - 'A');        // top set from 'A' on
                const uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1);    // top set past 'Z'
                const uint64_t upper = (from_a ^ past_z) & ~w & tops;
                if (upper != 0) {
                    w ^= upper >> 2;   // 0x20 in each A-Z byte
                    std::memcpy(p + i, &w, 8);
                }
            }
            for (; i < n; i++)
                p[i] = static_cast<unsigned char>(p[i] - 'A') < 26 ? static_cast<char>(p[i] + ('a' - 'A')) : p[i];
            return;
        }
        for (uint64_t i = 0; i < n; i++)
            p[i] = table[static_cast<unsigned char>(p[i])];
    }
};

const letter_lowering &current_letter_lowering()
{
    thread_local letter_lowering lowering{{}, {}, false};
    thread_local bool made = false;
    const ctype_tables now;
    if (!made || !lowering.of.same_locale(now)) {
        lowering.of = now;
        lowering.make();
        made = true;
    }
    return lowering;
}

// Where the case rule goes on after the '-' at at, once the bytes before it are lowered: past
// the Boolean value and the white space that ends it when the four bytes before the '-' are
// a prefix's, else just past the '-'.
uint64_t after_dash(const char *text, uint64_t length, uint64_t at, const letter_lowering &lowering)
{
    const bool value_follows = at >= 4 && (memcmp(text + at - 4, "xybt", 4) == 0 || memcmp(text + at - 4, "stbt", 4) == 0);
    uint64_t i = at + 1;
    if (!value_follows)
        return i;
    while (i < length && !lowering.of.space(static_cast<unsigned char>(text[i])))
        i++;
    return i < length ? i + 1 : i;   // the white space itself is left as it is
}

#if defined(__SSE2__)
// The case rule where only A-Z are letters to lower, sixteen bytes at a time: one pass finds
// the letters and the '-' bytes together, instead of a search for each '-' and a pass over
// the run before it.
void lower_ascii_by_rule(char *text, uint64_t length, const letter_lowering &lowering)
{
    const __m128i to_signed = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));   // 'A'..'Z' to -128..-103
    const __m128i past_z = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    uint64_t i = 0;
    while (i + 16 <= length) {
        auto *at = reinterpret_cast<__m128i *>(text + i);
        const __m128i v = _mm_loadu_si128(at);
        __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, to_signed), past_z);
        const auto dashes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dash)));
        if (dashes != 0) {
            // Only the bytes before the first '-' are surely outside a Boolean value.
            const int first = std::countr_zero(dashes);
            upper = _mm_and_si128(upper, _mm_cmplt_epi8(places, _mm_set1_epi8(static_cast<char>(first))));
        }
        if (_mm_movemask_epi8(upper) != 0)
            _mm_storeu_si128(at, _mm_or_si128(v, _mm_and_si128(upper, case_bit)));
        i = dashes == 0 ? i + 16 : after_dash(text, length, i + std::countr_zero(dashes), lowering);
    }
    while (i < length) {
        if (text[i] == '-') {
            i = after_dash(text, length, i, lowering);
            continue;
        }
        if (static_cast<unsigned char>(text[i] - 'A') < 26)
            text[i] = static_cast<char>(text[i] + ('a' - 'A'));
        i++;
    }
}
#endif

// The case rule over length bytes. Letters are lowered a run at a time up to each '-', the
// only byte after which a Boolean value can begin.
void lower_by_rule(char *text, uint64_t length)
{
    const letter_lowering &lowering = current_letter_lowering();
#if defined(__SSE2__)
    if (lowering.ascii) {
        lower_ascii_by_rule(text, length, lowering);
        return;
    }
#endif
    for (uint64_t i = 0; i < length;) {
        const auto *dash = static_cast<const char *>(memchr(text + i, '-', length - i));
        const uint64_t at = dash != nullptr ? static_cast<uint64_t>(dash - text) : length;
        lowering.apply(text + i, at - i);
        if (dash == nullptr)
            return;
        i = after_dash(text, length, at, lowering);
    }
}

}  // namespace

rux_alph *init_rux_alph()
{
    return make_table(RUX_ALPH_BUCKETS);
}

void rm_rux_alph(rux_alph *table, int32_t owner)
{
    if (table == nullptr)
        return;
    if (table->count > 1) {
        table->count--;
        return;
    }
    rm_rux_alph(table->parent, owner);
    released_tables.fetch_add(1, std::memory_order_release);
    if (table->map_address != nullptr) {
        // The header lives in the image pool, the rest in the mapping.
        munmap(table->map_address, table->map_length);
        free_plmr(table->image_pool);
        return;
    }
    free_words(table->words);
    free_static_hash_string(table->frozen_words);
    free_dl_tab(table->offsets);
    free_d_string(table->strings);
    free_d_string(table->types);
    qv_free(table);
}

uint64_t get_nb_released_rux_alph()
{
    return released_tables.load(std::memory_order_acquire);
}

int freeze_rux_alph(rux_alph *table)
{
    if (table->frozen)
        return 1;
    hash_string *made = nullptr;
    const hash_string *hash = table->words->hash;
    if (hash == nullptr) {
        made = chains_to_hash_string(table);
        if (made == nullptr)
            return 0;
        hash = made;
    }
    static_hash_string *frozen = hash_string_to_static_hash_string(hash);
    free_hash_string(made);
    if (frozen == nullptr)
        return 0;
    free_words(table->words);
    table->words = nullptr;
    table->frozen_words = frozen;
    table->frozen = 1;
    return 1;
}

uint32_t get_id_rux_alph(rux_alph *table, char *word, int add, int normalise, int store, rux_engine *engine)
{
    if (table->parent != nullptr) {
        const uint32_t id = get_id_rux_alph(table->parent, word, 0, normalise, 0, engine);
        if (id != QV_NONE)
            return id;
    }
    if (add && !store && qv_fatal_unless_trapped("lose round trip mapping\n") != 0)
        return QV_NONE;
    // A scratch string is needed only for a normaliser's output; lookups without one
    // allocate nothing.
    const bool lower = normalise && !is_boolean_term(word);
    const character_normalizer *normalizer = lower ? get_global_character_normalizer() : nullptr;
    d_string *scratch = nullptr;
    const char *key = word;
    if (normalizer != nullptr) {
        scratch = engine != nullptr ? get_ds_ds_engine(engine->strings) : init_d_string(kScratchSize);
        if (scratch == nullptr)
            return QV_NONE;
        key = apply_character_normalizer(normalizer, word, scratch);
    } else if (lower) {
        const ctype_tables ctype;
        for (char *p = word; *p != '\0'; p++)
            *p = ctype.to_lower(static_cast<unsigned char>(*p));
    }
    // The hash never holds an empty key: an empty word is absent and is not added.
    const bool usable = key != nullptr && *key != '\0';
    key_probe probe;
    uint32_t id = usable ? find_own_id(table, key, &probe) : QV_NONE;
    if (id == QV_NONE && add && usable)
        id = add_own_word(table, key, probe);
    // A frozen table never changes, even to keep a text it lacks: it may lie in a mapping.
    if (id != QV_NONE && store && !table->frozen && !store_own_text(table, id, key, probe))
        id = QV_NONE;
    if (scratch != nullptr && engine != nullptr)
        release_ds_ds_engine(engine->strings, scratch);
    else
        free_d_string(scratch);
    if (id == QV_NONE)
        return QV_NONE;
    if (table->parent != nullptr)
        id += table->parent->nb_ids;
    if (id > QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "number is too big");
        return QV_NONE;
    }
    return id;
}

const char *get_string_rux_alph(const rux_alph *table, uint32_t id)
{
    if (table->parent != nullptr) {
        if (id < table->parent->nb_ids)
            return get_string_rux_alph(table->parent, id);
        id -= table->parent->nb_ids;
    }
    return own_text(table, id);
}

int get_word_type_rux_alph(const char *word)
{
    if (*word == '\0')
        return 0;
    const char *p = word;
    for (; *p != '\0'; p++)
        if (!(*p >= 'A' && *p <= 'Z') && *p != '_')
            return 0;
    return p[-1] == '_' ? 1 : 0;
}

rux_alph *copy_rux_alph(const rux_alph *table)
{
    rux_alph *copy = make_table(table->nb_ids > 0 ? table->nb_ids : 1);
    if (copy == nullptr)
        return nullptr;
    d_string *word = init_d_string(kScratchSize);
    if (word == nullptr) {
        rm_rux_alph(copy, 0);
        return nullptr;
    }
    for (uint32_t id = 0; id < table->nb_ids; id++) {
        const char *text = own_text(table, id);
        if (text == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "sladkf;jqwopeldjfl32d");
            break;
        }
        strcpy_d_string(word, text);
        const uint32_t got = get_id_rux_alph(copy, word->buff, 1, 0, 1, nullptr);
        if (got != id) {
            if (got != QV_NONE)   // QV_NONE: memory ran out, already reported
                QV_RAISE(QV_ERR_ERROR, "wrong roundtrip");
            break;
        }
    }
    free_d_string(word);
    if (copy->nb_ids != table->nb_ids) {
        rm_rux_alph(copy, 0);
        return nullptr;
    }
    return copy;
}

int append_aux_to_main_rux_alph(rux_alph *main, rux_alph *auxiliary)
{
    if (main->frozen) {
        QV_RAISE(QV_ERR_ERROR, "can't append to static alph");
        return 0;
    }
    d_string *word = init_d_string(kScratchSize);
    if (word == nullptr)
        return 0;
    // Own ids are read directly: seen through the auxiliary table they would shift as the
    // main table, its parent, grows.
    int ok = 1;
    for (uint32_t id = 0; id < auxiliary->nb_ids && ok; id++) {
        const char *text = own_text(auxiliary, id);
        if (text == nullptr)
            continue;
        ok = strcpy_d_string(word, text) && get_id_rux_alph(main, word->buff, 1, 0, 1, nullptr) != QV_NONE;
    }
    free_d_string(word);
    return ok;
}

int inclusive_check_rux_alph(rux_alph *table, const rux_alph *other, rux_engine *engine)
{
    d_string *word = init_d_string(kScratchSize);
    if (word == nullptr)
        return 0;
    int included = 1;
    for (uint32_t id = 0; id < other->nb_ids && included; id++) {
        const char *text = own_text(other, id);
        if (text == nullptr)
            continue;
        included = strcpy_d_string(word, text) && get_id_rux_alph(table, word->buff, 0, 0, 0, engine) != QV_NONE;
    }
    free_d_string(word);
    return included;
}

uint32_t boolean_term_to_std_boolean_term(rux_alph *table, uint32_t id, rux_engine *engine)
{
    const char *text = get_string_rux_alph(table, id);
    if (text == nullptr)
        return QV_NONE;
    d_string *word = strdup_d_string(text);
    if (word == nullptr)
        return QV_NONE;
    for (uint64_t i = 0; i < 2 && i < word->length; i++)
        word->buff[i] = "st"[i];
    const uint32_t std_id = get_id_rux_alph(table, word->buff, 0, 0, 0, engine);
    free_d_string(word);
    return std_id;
}

void to_lower_case_d_string_rux(d_string *text)
{
    lower_by_rule(text->buff, text->length);
}

void to_lower_case_rux(char *text)
{
    lower_by_rule(text, strlen(text));
}

// ---------------------------------------------------------------- the alphabet wrapper

namespace {

rux_alph *table_of(alph_o *a)
{
    return static_cast<rux_alph *>(a->object);
}

uint32_t nbStrings_rux_alph(alph_o *a)
{
    return table_of(a)->nb_ids;
}

// The case rule may change the text, so the caller's text is copied first.
uint32_t inAddString_rux_alph(alph_o *a, const char *text)
{
    d_string *word = strdup_d_string(text);
    if (word == nullptr)
        return QV_NONE;
    const uint32_t id = get_id_rux_alph(table_of(a), word->buff, 1, 1, 1, nullptr);
    free_d_string(word);
    return id;
}

// The shell's engine is not a query engine: the lookup makes its own scratch.
uint32_t inString_rux_alph(alph_o *a, const char *text, void *)
{
    return get_id_rux_alph(table_of(a), const_cast<char *>(text), 0, 0, 0, nullptr);
}

int getDString_rux_alph(alph_o *a, d_string *destination, uint32_t letter)
{
    const char *text = get_string_rux_alph(table_of(a), letter);
    if (text == nullptr)
        clear_d_string(destination);
    else
        strcpy_d_string(destination, text);
    return static_cast<int>(letter);
}

int writeO_rux_alph(alph_o *a, FILE *file)
{
    return write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(RUX_ALPH_KIND)) &&
        write_rux_alph(table_of(a), file);
}

// Only the use the wrapper took is given back: a table of another owner (a mapped one) was
// never referenced by the wrapper.
void release_table(alph_o *a)
{
    if (table_of(a)->owner == 0)
        rm_rux_alph(table_of(a), 0);
}

void rmO_rux_alph(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, release_table);
}

void freeFSO_rux_alph(alph_o *a)
{
    release_table(a);
    free_alph_o(a);
}

const alph_o_slots rux_alph_slots = {
    .nbStrings = nbStrings_rux_alph,
    .inAddString = inAddString_rux_alph,
    .inString = inString_rux_alph,
    .getDString = getDString_rux_alph,
    .writeO = writeO_rux_alph,
    .rmO = rmO_rux_alph,
    .freeFSO = freeFSO_rux_alph,
};

}  // namespace

alph_o *rux_alph_to_alph_o(rux_alph *table)
{
    return wrap_alph_o(table, RUX_ALPH_KIND, rux_alph_slots);
}
