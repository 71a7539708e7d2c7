// query_speller_context: the options of a query spelling run, their configuration file and
// stored form (93278638), and the per-thread engine of scratch pools.

#include "zedaziz/query_speller/query_speller_context.h"

#include <cstdlib>
#include <cstring>

#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_string.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"

// A macro so that the reported line and function are those of the place that failed.
#define CONTEXT_RAISE(...)                                                                                          \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/query_speller/query_speller_context", __LINE__, __func__,   \
                               __VA_ARGS__)

namespace {

// No installation configures more languages than there are language numbers; a stored
// count past this is corrupt.
constexpr uint32_t kMaxStoredLanguages = 100000;

// The active list becomes languages[0..n) and the end mark, in room for at least room
// entries; false when memory ran out (the list unchanged).
bool replace_active(query_speller_context *c, uint32_t n, const int32_t *languages, uint32_t room)
{
    // The end mark needs one entry beyond the languages, so room for n + 1 is the least accepted
    // whatever the caller asked for.
    if (room < n + 1)
        room = n + 1;
    int32_t *list = c->active;
    // A list with enough room is overwritten in place and the requested room is ignored. For n =
    // 3, a room of 4 is kept, while a room of 3 leads to a new block.
    if (list == nullptr || c->active_room < n + 1) {
        list = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * room));
        if (list == nullptr)
            return false;
    } else {
        room = c->active_room;
    }
    // The old block is still alive here and the copy allows overlap, so languages may point into
    // the active list itself.
    if (n > 0)
        memmove(list, languages, sizeof(int32_t) * n);
    list[n] = QUERY_SPELLER_LIST_END;
    // The old list is freed only after the new one is complete, which is why running out of memory
    // leaves the context usable as it was.
    if (list != c->active) {
        qv_free(c->active);
        c->active = list;
        c->active_room = room;
    }
    return true;
}

// The configured languages as the active list.
bool activate_configured(query_speller_context *c)
{
    return replace_active(c, c->nb_languages, get_pointer_dl_tab(c->languages), c->nb_languages + 1);
}

bool add_configured(query_speller_context *c, int32_t lang)
{
    // The count grows only once the entry is stored, so it never takes in a language that could
    // not be added.
    if (set_at_dl_tab(c->languages, c->nb_languages, lang) == nullptr)
        return false;
    c->nb_languages++;
    return true;
}

void mark_blocking(query_speller_context *c, const char *bytes)
{
    // Bytes are read as unsigned so that values from 128 up index the upper half of the table
    // instead of going negative. Marking works on single bytes: a two-byte UTF-8 character marks
    // both of its bytes separately. Earlier marks are kept, so several calls add up.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes); *p != 0; p++)
        c->blocking[*p] = 1;
}

// The value after key when line begins with it, else null.
const char *value_of(const char *line, const char *key)
{
    const size_t n = strlen(key);
    return strncmp(line, key, n) == 0 ? line + n : nullptr;
}

// "LANGUAGES:" entries, comma-separated, taken as written.
bool add_language_list(query_speller_context *c, const char *list)
{
    // One buffer is reused for every name, since the lookup needs a terminated string and the list
    // is cut only by commas.
    d_string *name = init_d_string(16);
    if (name == nullptr)
        return false;
    bool ok = true;
    const char *p = list;
    while (ok) {
        const char *comma = strchr(p, ',');
        // The last entry has no comma and runs to the end of the line: "en,fr" gives two lengths
        // of 2, and the loop ends after the second.
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        ok = ncpy_d_string(name, p, n) != 0;
        if (!ok)
            break;
        const uint32_t lang = language_str_to_id(get_buff_d_string(name));
        if (lang == 0)
            CONTEXT_RAISE("Unknown language: %s.", get_buff_d_string(name));
        ok = add_configured(c, static_cast<int32_t>(lang));
        if (comma == nullptr)
            break;
        p = comma + 1;
    }
    free_d_string(name);
    // The whole configured list becomes active, not just this line's entries, so a second
    // LANGUAGES line extends the first.
    return ok && activate_configured(c);
}

// Carries the wanted index into the enumeration and the outcome back out, because the callback
// sees only one entry at a time.
struct key_search {
    uint32_t index;
    d_string *out;
    bool found;
};

// Compares the index stored with each key, the reverse of the usual lookup. It returns 1 for
// entries passed over and 0 at the match; found stays false if the key could not be copied.
int copy_key_with_index(const char *key, uint32_t length, uint32_t info, void *user)
{
    auto *search = static_cast<key_search *>(user);
    if (info != search->index)
        return 1;
    search->found = memcpy_d_string(search->out, key, length) != 0;
    return 0;
}

}   // namespace

// ---------------------------------------------------------------- context life cycle

query_speller_context *init_query_speller_context()
{
    // Zeroed memory gives owner 0 and a use count of 0, with no key chosen and an empty blocking
    // table. The fields whose starting value is not zero are set at the end.
    auto *c = static_cast<query_speller_context *>(qv_alloc0(sizeof(query_speller_context)));
    if (c == nullptr)
        return nullptr;
    c->languages = init_dl_tab(QUERY_SPELLER_LANGUAGES_ROOM);
    c->rcontext = init_rspeller_context();
    // The active list exists from the start, holding only its end mark, so code that walks it
    // needs no test for null.
    if (c->languages == nullptr || c->rcontext == nullptr || !replace_active(c, 0, nullptr, 1)) {
        free_dl_tab(c->languages);
        rm_rspeller_context(c->rcontext, 0);
        qv_free(c->active);
        qv_free(c);
        return nullptr;
    }
    c->special_dictionaries = 1;
    c->preserve_case = 1;
    return c;
}

query_speller_context *create_default_context_query_speller(const query_speller *qs)
{
    // Without a speller, or with one that has no default context, the caller gets a context with
    // the initial settings. The shared default is copied rather than handed out, so a thread can
    // change its own context freely.
    query_speller_context *c = init_query_speller_context();
    if (c == nullptr || qs == nullptr || qs->default_context == nullptr)
        return c;
    // A failed copy may have replaced only some settings, so the half-filled context is dropped
    // and null returned.
    if (cp_query_speller_context(c, qs->default_context) == 0) {
        rm_query_speller_context(c, c->owner);
        return nullptr;
    }
    return c;
}

// Copies the blocking table, both language lists, the two dictionary flags and the minimum word
// length. The other options, among them encoding, HTML input and the chosen key, keep the
// destination's values. On a 0 return the destination may already hold part of the source.
int cp_query_speller_context(query_speller_context *destination, const query_speller_context *source)
{
    if (QV_FAILED(destination != nullptr && source != nullptr))
        return 0;
    memcpy(destination->blocking, source->blocking, sizeof destination->blocking);
    destination->nb_languages = 0;
    for (uint32_t i = 0; i < source->nb_languages; i++)
        if (!add_configured(destination, get_at_dl_tab(source->languages, i)))
            return 0;
    // The source's active list ends within its configured count + 1 entries.
    uint32_t n = 0;
    while (n < source->active_room && n <= source->nb_languages && source->active[n] != QUERY_SPELLER_LIST_END)
        n++;
    // The active list is copied separately from the configured one because a run may have narrowed
    // it: with three languages configured and one active, only that one becomes active in the
    // copy.
    if (!replace_active(destination, n, source->active, n + 1))
        return 0;
    destination->primary_only = source->primary_only;
    destination->special_dictionaries = source->special_dictionaries;
    // Goes through the setter so that the destination's dictionary-speller context gets the same
    // length.
    set_min_char_spell_word_query_speller_context(destination, source->min_word_length);
    return 1;
}

void rm_query_speller_context(query_speller_context *context, int32_t owner)
{
    // A context with owner -1 may be released from whichever thread asks; otherwise the caller
    // must pass the owner's id, or nothing happens.
    if (context == nullptr || (context->owner != owner && context->owner != -1))
        return;
    // While other uses remain, the call only gives up one of them and the contents stay for the
    // remaining holders.
    if (!drop_shared_use(context->count, true))
        return;
    if (context->owner == -1) {
        // Rebuilt over an image: its block may lie in a region, its tables in the image.
        rm_offset_query_speller_context(context);
        return;
    }
    free_dl_tab(context->languages);
    qv_free(context->active);
    // The inner context is released under its own owner, so its owner test passes whichever thread
    // id was given for the outer one.
    rm_rspeller_context(context->rcontext, context->rcontext != nullptr ? context->rcontext->owner : 0);
    qv_free(context);
}

void clear_query_speller_context(query_speller_context *context)
{
    // Puts back only the special-dictionary flag. Languages, blocking bytes, the chosen key and
    // the word length survive, so a context can be used for further queries without being
    // configured again.
    if (context != nullptr)
        context->special_dictionaries = 1;
}

// ---------------------------------------------------------------- configuration and file

query_speller_context *load_from_config_file_query_speller_context(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    // Opened before the context is made, so a missing file leaves nothing to release.
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        CONTEXT_RAISE("Unable to open %s.", path);
        return nullptr;
    }
    query_speller_context *c = init_query_speller_context();
    bool ok = c != nullptr;
    line_reader lines(file);
    // Lines with an unknown key are skipped silently, and settings that the file does not name
    // keep their initial values: special dictionaries, for instance, stay on.
    while (ok && lines.next()) {
        const char *line = lines.text();
        const char *value = nullptr;
        if ((value = value_of(line, "BLOCKING_CHAR:")) != nullptr)
            mark_blocking(c, value);
        else if ((value = value_of(line, "LANGUAGES:")) != nullptr)
            ok = add_language_list(c, value);
        else if ((value = value_of(line, "APPLY_SPECIAL_DICTIONARIES:")) != nullptr)
            c->special_dictionaries = static_cast<int32_t>(atol(value));
        else if ((value = value_of(line, "MIN_WORD_LENGTH_SPELLING:")) != nullptr)
            set_min_char_spell_word_query_speller_context(c, static_cast<int32_t>(atol(value)));
    }
    p_fclose(file);
    if (!ok) {
        rm_query_speller_context(c, 0);
        return nullptr;
    }
    return c;
}

// Layout (little-endian int32):
//   93278638, version 1, 256 blocking bytes, n, n language numbers,
//   primary-only flag, special-dictionary flag, minimum word length.
int write_query_speller_context(FILE *stream, const query_speller_context *context)
{
    if (QV_FAILED(stream != nullptr && context != nullptr))
        return 0;
    // The configured languages are stored, but not the active list nor the options set through the
    // small setters further down. A context with two languages takes 288 bytes: 264 for type,
    // version and blocking table, 4 for the count, 8 for the languages and 12 for the three
    // closing numbers.
    bool ok = qv_write_int32_t(stream, QUERY_SPELLER_CONTEXT_TYPE) != 0 &&
              qv_write_int32_t(stream, QUERY_SPELLER_CONTEXT_VERSION) != 0 &&
              fwrite(context->blocking, 1, sizeof context->blocking, stream) == sizeof context->blocking &&
              qv_write_int32_t(stream, static_cast<int32_t>(context->nb_languages)) != 0;
    for (uint32_t i = 0; ok && i < context->nb_languages; i++)
        ok = qv_write_int32_t(stream, get_at_dl_tab(context->languages, i)) != 0;
    ok = ok && qv_write_int32_t(stream, context->primary_only) != 0 &&
         qv_write_int32_t(stream, context->special_dictionaries) != 0 &&
         qv_write_int32_t(stream, context->min_word_length) != 0;
    return ok ? 1 : 0;
}

query_speller_context *read_query_speller_context(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    static const char kTruncated[] = "Truncated query speller context.";
    int32_t type = 0;
    int32_t version = 0;
    // A short read and a wrong number are reported alike. The type is consumed here, so the stream
    // must stand at the start of the stored context, not after its first word.
    if (qv_try_read_int32_t(stream, &type) == 0 || type != QUERY_SPELLER_CONTEXT_TYPE) {
        CONTEXT_RAISE("Incorrect file type in read_query_speller_context.");
        return nullptr;
    }
    if (qv_try_read_int32_t(stream, &version) == 0 || version != QUERY_SPELLER_CONTEXT_VERSION) {
        CONTEXT_RAISE("Unknown file type in read_query_speller_context.");
        return nullptr;
    }
    query_speller_context *c = init_query_speller_context();
    if (c == nullptr)
        return nullptr;
    int32_t n = 0;
    bool ok = fread(c->blocking, 1, sizeof c->blocking, stream) == sizeof c->blocking &&
              qv_try_read_int32_t(stream, &n) != 0;
    // A stream that cannot tell what is left (a pipe) is bounded by the count limit alone.
    const int64_t left = ok ? qv_remaining_bytes(stream) : -1;
    // Refuses a bad count before the table grows for it. What is left must hold n languages and
    // the three closing numbers: for n = 2 that is 4 * 5 = 20 bytes. The sum is done in 64 bits so
    // that a large count cannot wrap.
    if (ok && (n < 0 || static_cast<uint32_t>(n) > kMaxStoredLanguages ||
               (left >= 0 && left < 4 * (static_cast<int64_t>(n) + 3)))) {
        CONTEXT_RAISE("Corrupt query speller context: %d languages.", n);
        rm_query_speller_context(c, 0);
        return nullptr;
    }
    for (int32_t i = 0; ok && i < n; i++) {
        int32_t lang = 0;
        ok = qv_try_read_int32_t(stream, &lang) != 0 && add_configured(c, lang);
    }
    // Read into a local first, since the length has to reach two places and only the setter fills
    // both.
    int32_t min_length = 0;
    ok = ok && qv_try_read_int32_t(stream, &c->primary_only) != 0 &&
         qv_try_read_int32_t(stream, &c->special_dictionaries) != 0 && qv_try_read_int32_t(stream, &min_length) != 0;
    if (!ok) {
        CONTEXT_RAISE(kTruncated);
        rm_query_speller_context(c, 0);
        return nullptr;
    }
    set_min_char_spell_word_query_speller_context(c, min_length);
    // The file has no active list, so all configured languages are active after reading, even if
    // the context written had fewer.
    if (!activate_configured(c)) {
        rm_query_speller_context(c, 0);
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------- keys and languages

int set_active_key_query_speller_context(query_speller_context *context, const char *key, const query_speller *qs)
{
    if (QV_FAILED(context != nullptr))
        return 0;
    // Both flags are cleared before the lookup, so an unknown key leaves no earlier choice in
    // force, and a null key serves to clear the choice. key_index keeps its old value and has
    // meaning only while one of the flags is set.
    context->thread_key = 0;
    context->dictionary_key = 0;
    if (key == nullptr || qs == nullptr)
        return 0;
    // Dictionary keys are tried first: a key known to both tables selects the dictionary speller
    // and leaves thread_key at 0.
    uint32_t index = qs->keys != nullptr ? get_info_hash_string(key, qs->keys) : QV_NONE;
    if (index != QV_NONE) {
        context->dictionary_key = 1;
        context->key_index = static_cast<int32_t>(index);
        return 1;
    }
    // The same field now holds an index into the multi-language speller's keys. The flag tells
    // which table it belongs to, so the two must be set together.
    index = qs->ms != nullptr && qs->ms->keys != nullptr ? get_info_hash_string(key, qs->ms->keys) : QV_NONE;
    if (index != QV_NONE) {
        context->thread_key = 1;
        context->key_index = static_cast<int32_t>(index);
        return 1;
    }
    return 0;
}

int get_active_key_query_speller_context(const query_speller_context *context, const query_speller *qs, d_string *out)
{
    if (QV_FAILED(context != nullptr && out != nullptr))
        return 0;
    // Cleared first, so the caller finds an empty string and not an old key when 0 is returned.
    clear_d_string(out);
    const hash_string *keys = nullptr;
    // The speller passed must be the one the key was set with, because the context keeps only an
    // index: in another speller the same index may stand for a different key or for none.
    if (qs != nullptr && context->dictionary_key != 0)
        keys = qs->keys;
    else if (qs != nullptr && context->thread_key != 0 && qs->ms != nullptr)
        keys = qs->ms->keys;
    if (keys == nullptr)
        return 0;
    key_search search = {static_cast<uint32_t>(context->key_index), out, false};
    // The table leads from key to index, so the way back walks its entries; the cost grows with
    // the number of keys.
    enumerate_hash_string(keys, copy_key_with_index, &search);
    return search.found ? 1 : 0;
}

int set_active_languages_query_speller_context(query_speller_context *context, uint32_t n, const int32_t *languages)
{
    if (QV_FAILED(context != nullptr && (n == 0 || languages != nullptr)))
        return 0;
    // Asks for some spare room so that later, longer lists can often reuse the block. If 2
    // languages allocate room for 12, a list of up to 11 plus its end mark then fits without a new
    // one. The configured languages are untouched.
    if (!replace_active(context, n, languages, n + 10))
        return 0;
    context->single_language = 0;
    return 1;
}

int set_language_query_speller_context(query_speller_context *context, int32_t lang)
{
    if (QV_FAILED(context != nullptr))
        return 0;
    // A fresh block is made on each call, and the old list is freed only once that has succeeded,
    // so a failure leaves the previous languages active.
    int32_t *list = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * QUERY_SPELLER_SINGLE_ROOM));
    if (list == nullptr)
        return 0;
    list[0] = lang;
    list[1] = QUERY_SPELLER_LIST_END;
    qv_free(context->active);
    context->active = list;
    context->active_room = QUERY_SPELLER_SINGLE_ROOM;
    // Records that the list was set to one language by this call; setting a list of languages
    // clears it, even when that list has a single entry.
    context->single_language = 1;
    return 1;
}

// ---------------------------------------------------------------- settings

void set_spell_block_char_query_speller_context(query_speller_context *context, const char *bytes)
{
    if (context == nullptr)
        return;
    // Unlike the configuration lines, which add to the table, this replaces it. Null or an empty
    // string therefore leaves no byte blocking.
    memset(context->blocking, 0, sizeof context->blocking);
    if (bytes != nullptr)
        mark_blocking(context, bytes);
}

const uint8_t *get_spell_block_char_query_speller_context(const query_speller_context *context)
{
    // The table itself is lent, 256 flags indexed by byte value; it lives as long as the context
    // and shows later changes.
    return context != nullptr ? context->blocking : nullptr;
}

void set_min_char_spell_word_query_speller_context(query_speller_context *context, int32_t length)
{
    if (context == nullptr)
        return;
    // The length is held twice, here and in the dictionary-speller context. Writing either field
    // directly would let the two disagree, so changes belong in this function.
    context->min_word_length = length;
    if (context->rcontext != nullptr)
        context->rcontext->min_word_length = static_cast<uint32_t>(length);
}

int32_t get_min_char_spell_word_query_speller_context(const query_speller_context *context)
{
    return context != nullptr ? context->min_word_length : 0;
}

// Makes a setter and getter pair for a plain field. A null context is ignored by the setter and
// reads as 0, which a caller cannot tell from an option that is off.
#define CONTEXT_FIELD(setter, getter, field)                                                                        \
    void setter(query_speller_context *context, int32_t value)                                                     \
    {                                                                                                               \
        if (context != nullptr)                                                                                     \
            context->field = value;                                                                                 \
    }                                                                                                               \
    int32_t getter(const query_speller_context *context) { return context != nullptr ? context->field : 0; }

// This pair changes the query context's own flag. The dictionary-speller context has a field of
// the same name, reached through the pair with rspeller in its name, and setting one does not
// change the other.
CONTEXT_FIELD(set_correct_to_phrase_query_speller_context, get_correct_to_phrase_query_speller_context,
              correct_to_phrase)
CONTEXT_FIELD(set_block_urls_query_speller_context, get_block_urls_query_speller_context, block_urls)
CONTEXT_FIELD(set_html_query_speller_context, get_html_query_speller_context, html)
CONTEXT_FIELD(accept_words_with_num_query_speller_context, get_accept_words_with_num_query_speller_context,
              accept_numbers)
CONTEXT_FIELD(set_preserve_case_structure_query_speller_context, get_preserve_case_structure_query_speller_context,
              preserve_case)
CONTEXT_FIELD(set_encoding_query_speller_context, get_encoding_query_speller_context, encoding)

#define RCONTEXT_FIELD(setter, getter, field)                                                                       \
    void setter(query_speller_context *context, int32_t value)                                                     \
    {                                                                                                               \
        if (context != nullptr && context->rcontext != nullptr)                                                     \
            context->rcontext->field = value;                                                                       \
    }                                                                                                               \
    int32_t getter(const query_speller_context *context)                                                           \
    {                                                                                                               \
        return context != nullptr && context->rcontext != nullptr ? context->rcontext->field : 0;                  \
    }

RCONTEXT_FIELD(set_simple_spelling_query_speller_context, get_simple_spelling_query_speller_context, simple_spelling)
RCONTEXT_FIELD(enable_merges_query_speller_context, get_enable_merges_query_speller_context, enable_merges)
RCONTEXT_FIELD(set_correct_to_phrase_rspeller_query_speller_context,
               get_correct_to_phrase_rspeller_query_speller_context, correct_to_phrase)

// ---------------------------------------------------------------- engine

query_speller_engine *init_query_speller_engine(const query_speller *)
{
    // The speller argument is not used, so an engine is not tied to one speller by its creation.
    // Its scratch parts are built for use by one thread at a time.
    auto *engine = static_cast<query_speller_engine *>(qv_alloc0(sizeof(query_speller_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->rengine = init_rspeller_engine();
    engine->ts_engine = init_thread_speller_engine(nullptr);
    engine->pool = init_p_engine();
    // The parts are checked together, so the failure path may meet any mix of null and live ones.
    // No uses have been taken yet at this point.
    if (engine->rengine == nullptr || engine->ts_engine == nullptr || engine->pool == nullptr) {
        rm_rspeller_engine(engine->rengine, engine->rengine != nullptr ? engine->rengine->owner : 0);
        rm_thread_speller_engine(engine->ts_engine, engine->ts_engine != nullptr ? engine->ts_engine->owner : 0);
        rm_p_engine(engine->pool, engine->pool != nullptr ? engine->pool->owner : 0);
        qv_free(engine);
        return nullptr;
    }
    // Borrowed from the dictionary-speller engine rather than created, so both engines work on the
    // same sentence records. The extra use taken below keeps them alive until both have let go.
    engine->sentences = engine->rengine->sentences;
    take_shared_use(engine->rengine->count);
    take_shared_use(engine->ts_engine->count);
    take_shared_use(engine->pool->count);
    if (engine->sentences != nullptr)
        take_shared_use(engine->sentences->count);
    return engine;
}

void rm_query_speller_engine(query_speller_engine *engine, const query_speller *, int32_t owner)
{
    // There is no exception for owner -1 here, unlike for contexts: an engine can be released only
    // under its owner's id.
    if (engine == nullptr || engine->owner != owner)
        return;
    if (!drop_shared_use(engine->count, true))
        return;
    // Our use of the shared sentence records goes first, so the dictionary-speller engine
    // holds the last one and frees them.
    if (engine->sentences != nullptr)
        rm_sent_info_engine(engine->sentences, engine->sentences->owner);
    rm_p_engine(engine->pool, engine->pool->owner);
    rm_thread_speller_engine(engine->ts_engine, engine->ts_engine->owner);
    rm_rspeller_engine(engine->rengine, engine->rengine->owner);
    qv_free(engine);
}

// Takes the engine apart at once, without the owner and use count tests of
// rm_query_speller_engine, so the caller must be its last holder. The parts may be null here. The
// sentence records again go before the dictionary-speller engine that shares them.
void rm_from_thread_speller_query_speller_engine(query_speller_engine *engine)
{
    if (engine == nullptr)
        return;
    rm_p_engine(engine->pool, engine->pool != nullptr ? engine->pool->owner : 0);
    rm_sent_info_engine(engine->sentences, engine->sentences != nullptr ? engine->sentences->owner : 0);
    rm_thread_speller_engine(engine->ts_engine, engine->ts_engine != nullptr ? engine->ts_engine->owner : 0);
    rm_rspeller_engine(engine->rengine, engine->rengine != nullptr ? engine->rengine->owner : 0);
    qv_free(engine);
}

// Lends a scratch string from the engine's pool. The borrower hands it back with
// release_ds_query_speller_engine on the same engine and does not free it.
d_string *get_ds_query_speller_engine(query_speller_engine *engine)
{
    return engine != nullptr ? get_ds_p_engine(engine->pool) : nullptr;
}

void release_ds_query_speller_engine(query_speller_engine *engine, d_string *s)
{
    // With a null engine there is no pool to return to and the string is left alone, which matches
    // the null that the getter gives in that case.
    if (engine != nullptr)
        release_ds_p_engine(engine->pool, s);
}
