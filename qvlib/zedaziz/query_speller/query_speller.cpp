// query_speller: the query speller's life cycle, its keys, its stored form (3843902) and
// the -speller_config text configuration that assembles it from a stored query speller,
// dictionary spellers and keyed thread spellers.

#include "zedaziz/query_speller/query_speller.h"

#include <cstring>

#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/language_id/language_id.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string.h"
#include "zedaziz/query_speller/query_speller_config.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_save.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

// A macro rather than a function, so that __LINE__ and __func__ name the place that raises. The
// code after each use still releases what it holds and returns a failure value.
#define QS_RAISE(...)                                                                                               \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/query_speller/query_speller", __LINE__, __func__, __VA_ARGS__)
// Same form at warning level: load_txt_query_speller uses it for conditions that do not fail the
// load, a line without a colon and a configuration without a main dictionary.
#define QS_WARN(...)                                                                                                \
    pup_throw_exception_format(QV_ERR_WARNING, "zedaziz/query_speller/query_speller", __LINE__, __func__,         \
                               __VA_ARGS__)

namespace {

const char kCannotOpen[] = "%s: cannot open file\n";
const char kTruncated[] = "Truncated query speller file.\n";
const char kMappedKeys[] = "A query speller rebuilt from an image takes no more keys.\n";
const char kIncomplete[] = "A query speller without multi speller, tokenizer, case semantic or a special speller "
                           "cannot be written.\n";

// Null is a normal trigger slot: a special speller may have no first or no next trigger, and a
// failed read can leave either one unset.
void release_trigger(fso *f)
{
    if (f != nullptr)
        rm_fsobject(f);
}

void release_rspeller(rspeller *rs)
{
    if (rs != nullptr)
        rm_rspeller(rs, rs->owner);
}

// Turns a short read into one raised error, so the readers below only have to return. Each word of
// the stored form that this file reads itself comes through here.
bool read_word(FILE *stream, int32_t *value)
{
    if (qv_try_read_int32_t(stream, value) != 0)
        return true;
    QS_RAISE(kTruncated);
    return false;
}

// An absent trigger is stored as 100000000 so that it reads back as absent.
bool write_trigger(FILE *stream, fso *f)
{
    if (f == nullptr)
        return qv_write_int32_t(stream, QUERY_SPELLER_NO_TRIGGER) != 0;
    return write_fso_stream(stream, f) != 0;
}

// True with *slot the automaton read (one use taken) or null for an absent one.
bool read_trigger(FILE *stream, fso **slot)
{
    // The first word does double duty: it is either the absent mark or the opening word of the
    // automaton itself. As it is already consumed by then, it is handed on to
    // read_internal_fsobject. For an absent trigger *slot is left alone, so the caller must pass a
    // slot that is already null.
    int32_t tag = 0;
    if (!read_word(stream, &tag))
        return false;
    if (tag == QUERY_SPELLER_NO_TRIGGER)
        return true;
    fso *f = read_internal_fsobject(stream, static_cast<uint32_t>(tag));
    if (f == nullptr)
        return false;
    // This use is the one release_trigger gives back when the query speller is removed.
    take_shared_use(f->count);
    *slot = f;
    return true;
}

// ---------------------------------------------------------------- text configuration

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of a path item: a bare name is read in the configuration's directory.
bool resolve_path(d_string *out, const char *value, size_t length, const char *directory)
{
    // A null directory means the configuration path had no separator; the value is then kept as
    // written.
    if (ncpy_d_string(out, value, length) == 0)
        return false;
    return directory == nullptr || adjust_path_local(out, directory) != 0;
}

// The key of a keyed line: from its first non-blank byte to the colon (blanks before the
// colon belong to the key); the byte after the colon, or null without a colon.
const char *split_key(d_string *key, const char *line)
{
    // The first colon ends the key, so a later one stays in the rest. For "  fr : a.bin" the key
    // is "fr " and the result points at " a.bin", inside line and not in a copy.
    const char *p = line;
    skip_spaces(&p);
    const char *colon = strchr(p, ':');
    if (colon == nullptr)
        return nullptr;
    if (ncpy_d_string(key, p, static_cast<uint64_t>(colon - p)) == 0)
        return nullptr;
    return colon + 1;
}

// The items of a thread-speller line, as resolved paths (empty when not given).
struct thread_line {
    d_string *speller;          // the plain item: the thread speller file
    d_string *excluded;
    d_string *user_dic;
    d_string *predefined;
    d_string *variations;
    d_string *user_variations;
    d_string *user_phrases;
};

// Every path slot of thread_line, so that allocating, clearing and freeing are loops. A field
// added to the struct must be listed here too, or it is never allocated.
d_string *thread_line::*const kItems[] = {
    &thread_line::speller,    &thread_line::excluded,        &thread_line::user_dic,   &thread_line::predefined,
    &thread_line::variations, &thread_line::user_variations, &thread_line::user_phrases,
};

struct item_key {
    const char *name;
    d_string *thread_line::*slot;
};

// Names are compared from the first byte of an item, case included, so "USER_VARIATIONS=" is not
// taken for "VARIATIONS=" and the order of the entries does not matter.
const item_key kItemKeys[] = {
    {"EXCLUDED_WORDS=", &thread_line::excluded},   {"USER_DIC=", &thread_line::user_dic},
    {"PREDEFINED=", &thread_line::predefined},     {"VARIATIONS=", &thread_line::variations},
    {"USER_VARIATIONS=", &thread_line::user_variations}, {"USER_PHRASES=", &thread_line::user_phrases},
};

bool given(const d_string *s) { return last_c_d_string(s) > 0; }

// Cuts the text after the key at its commas and files each piece under the slot its prefix names.
// " fr.bin, USER_DIC=u.txt" gives speller "fr.bin" and user_dic "u.txt", both then resolved
// against directory. A path cannot contain a comma, and blanks before a comma or after the '='
// stay in the path.
bool parse_items(thread_line *items, const char *p, const char *directory)
{
    // The same buffers serve every line of the configuration: without this, items of an earlier
    // line would count as given for the next one.
    for (d_string *thread_line::*slot : kItems)
        clear_d_string(items->*slot);
    while (true) {
        skip_spaces(&p);
        const char *comma = strchr(p, ',');
        const char *end = comma != nullptr ? comma : p + strlen(p);
        // An item without a known prefix is the plain one, the speller file.
        d_string *thread_line::*slot = &thread_line::speller;
        for (const item_key &k : kItemKeys) {
            const size_t n = strlen(k.name);
            if (static_cast<size_t>(end - p) >= n && strncmp(p, k.name, n) == 0) {
                slot = k.slot;
                p += n;
                break;
            }
        }
        // An empty plain item, as in "a.bin,,USER_DIC=u.txt" or after a trailing comma, is skipped
        // so that it does not replace the speller path already stored. A known prefix with nothing
        // after it is still resolved.
        if (end > p || slot != &thread_line::speller)
            if (!resolve_path(items->*slot, p, static_cast<size_t>(end - p), directory))
                return false;
        if (comma == nullptr)
            return true;
        p = comma + 1;
    }
}

// The user dictionary of a thread speller's finite-state speller, activated, its words
// accepted too. A file that does not open fails the line, as it fails a dictionary-speller
// line: a speller without the words its line names is no result.
bool add_user_dic(thread_speller *ts, const char *path)
{
    // The caller has checked that ts->sp is not null. The file is used twice: once through this
    // stream for the finite-state speller, then again by path for the accepted words.
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QS_RAISE(kCannotOpen, path);
        return false;
    }
    const uint32_t index = load_user_dic_speller(ts->sp, file);
    p_fclose(file);
    // Loading only gives the dictionary an index; it must also be activated, and a failure of
    // either step fails the line.
    if (index == QV_NONE || hardwire_activate_user_dic_speller(ts->sp, index) == 0) {
        QS_RAISE("Cannot load the user dictionary %s.\n", path);
        return false;
    }
    // Words already accepted, for instance from an EXCLUDED_WORDS item of the same line, are kept
    // and added to; only a speller without such a table gets a new one.
    if (ts->accepted != nullptr)
        return add_from_file_hash_string(ts->accepted, path) != 0;
    ts->accepted = build_membership_from_file_hash_string(path);
    return ts->accepted != nullptr;
}

// The thesaurus speller of a VARIATIONS item with its user lists, stored in ts.
bool add_variations(thread_speller *ts, const thread_line &items)
{
    thsrs_speller *th = load_thsrs_speller(get_buff_d_string(items.variations));
    if (th == nullptr)
        return false;
    // Both user lists are optional. They go in before ts is touched, so when one fails only the
    // new thesaurus has to be released and ts keeps what it had.
    if ((given(items.user_variations) &&
         add_user_thsrs_thsrs_speller(th, get_buff_d_string(items.user_variations)) == 0) ||
        (given(items.user_phrases) && add_user_context_thsrs_speller(th, get_buff_d_string(items.user_phrases)) == 0)) {
        rm_thsrs_speller(th, th->owner);
        return false;
    }
    if (ts->thesaurus != nullptr)
        rm_thsrs_speller(ts->thesaurus, ts->thesaurus->owner);
    take_shared_use(th->count);
    ts->thesaurus = th;
    // The user context gets a second holder, the finite-state speller, which needs a use of its
    // own: the thesaurus and the speller can then be released in either order.
    if (th->user_context != nullptr && ts->sp != nullptr) {
        if (ts->sp->phrases != nullptr)
            rm_classifier(ts->sp->phrases, ts->sp->phrases->top.owner);
        take_shared_use(th->user_context->top.count);
        ts->sp->phrases = th->user_context;
    }
    return true;
}

bool add_predefined(thread_speller *ts, const char *path)
{
    classifier *cl = nullptr;
    // The file name alone decides, not the directory part: ".cl" anywhere in it means a stored
    // classifier, anything else a text list from which one is built here.
    if (strstr(qv_file_name_of_path(path), ".cl") != nullptr) {
        cl = load_classifier(path);
    } else {
        set_trace_build_classifier(0);
        cl = build_classifier_with_exact_strings(path, '/', ',', 0);
    }
    if (cl == nullptr)
        return false;
    // The old classifier is given up only now that the new one exists, so a failed load leaves
    // ts->phrases as it was.
    if (ts->phrases != nullptr)
        rm_classifier(ts->phrases, ts->phrases->top.owner);
    take_shared_use(cl->top.count);
    ts->phrases = cl;
    return true;
}

// What one thread-speller line adds: its thread speller with the items' resources, under
// the key. False after an error (nothing added).
bool add_thread_line(query_speller *qs, const char *key, const thread_line &items, const char *line)
{
    // From here to the end ts belongs to this function. Once add_key_speller_query_speller
    // succeeds it is left to the query speller; every failure falls through to the single release
    // at the bottom.
    thread_speller *ts = load_thread_speller(get_buff_d_string(items.speller), 0);
    if (ts == nullptr) {
        QS_RAISE("Cannot load the speller line in config file: %s\n", line);
        return false;
    }
    bool ok = true;
    // Must come before the user dictionary: this step replaces the accepted table, while
    // add_user_dic adds to it. In the other order the words of the user dictionary would be thrown
    // away with the old table.
    if (given(items.excluded)) {
        hash_string *words = build_membership_from_file_hash_string(get_buff_d_string(items.excluded));
        ok = words != nullptr;
        if (ok) {
            if (ts->accepted != nullptr)
                rm_hash_string(ts->accepted, 0);
            ts->accepted = words;
        }
    }
    // Without a finite-state speller there is nothing to load a user dictionary into; the item is
    // then passed over and the line does not fail.
    if (ok && given(items.user_dic) && ts->sp != nullptr)
        ok = add_user_dic(ts, get_buff_d_string(items.user_dic));
    if (ok && given(items.variations))
        ok = add_variations(ts, items);
    if (ok && given(items.predefined))
        ok = add_predefined(ts, get_buff_d_string(items.predefined));
    // A null qs means no BINDATA line came before this one. The order of the branches matters: the
    // first two start with ok, so the last is reached with ok false only when an earlier item
    // failed, and reports the line in addition to the error that item may have raised.
    if (ok && qs == nullptr) {
        QS_RAISE("Missing BINDATA\n");
        ok = false;
    } else if (ok && add_key_speller_query_speller(qs, key, ts) == 0) {
        QS_RAISE("Cannot add the speller of the line: %s\n", line);
        ok = false;
    } else if (!ok) {
        QS_RAISE("Cannot load the speller line in config file: %s\n", line);
    }
    if (!ok)
        rm_thread_speller(ts, ts->owner);
    return ok;
}

// A dictionary-speller line under its key. False after an error naming the line.
bool add_dictionary_line(query_speller *qs, const char *line, const char *directory, d_string *key)
{
    // The split serves only to get the key. load_from_line_rspeller receives the whole line, key
    // included, and resolves its paths against directory itself.
    if (split_key(key, line) == nullptr) {
        QS_RAISE("Invalid dictionary speller line in config file: %s\n", line);
        return false;
    }
    if (qs == nullptr) {
        QS_RAISE("Missing BINDATA\n");
        return false;
    }
    rspeller *rs = load_from_line_rspeller(line, directory);
    if (rs == nullptr)
        return false;
    // The use is taken inside the add, and only on success, so after a failure the speller is
    // still this function's to release.
    if (add_key_rspeller_query_speller(qs, get_buff_d_string(key), rs) == 0) {
        rm_rspeller(rs, rs->owner);
        return false;
    }
    return true;
}

// Puts a loaded object in a slot that may already hold one, as when a configuration has two CHMAP
// lines. The caller takes the use of loaded beforehand; the one given back here belongs to the old
// object.
template <typename Object> void replace_held(Object *&slot, Object *loaded, void (*release)(Object *))
{
    if (slot != nullptr)
        release(slot);
    slot = loaded;
}

// A map rebuilt over an image (owner -1) frees only its heap header.
void release_chmap(chmap *map)
{
    if (map->top.owner == -1)
        free_relocated_chmap(map);
    else
        rm_chmap(map, map->top.owner);
}
void release_case_mapping(case_mapping *cm) { rm_case_mapping(cm, cm->owner); }

}   // namespace

// ---------------------------------------------------------------- life cycle

query_speller *init_query_speller()
{
    // The zeroed block lets rm_query_speller work on a speller that is only partly built: null
    // pointers and zero counts mark what was never filled in. Its own use count stays at zero,
    // unlike those of the parts it holds.
    auto *qs = static_cast<query_speller *>(qv_alloc0(sizeof(query_speller)));
    if (qs == nullptr)
        return nullptr;
    // The HTML tokenizer is created with every speller instead of being stored:
    // write_query_speller does not write it, and a speller read from a stream gets it from here.
    qs->html_tokenizer = init_word_html_tkz(0);
    if (qs->html_tokenizer == nullptr) {
        qv_free(qs);
        return nullptr;
    }
    take_shared_use(qs->html_tokenizer->count);
    return qs;
}

void rm_query_speller(query_speller *qs, int32_t owner)
{
    // A caller that does not pass the speller's own owner changes nothing, not even the use count.
    // A mapped speller accepts any owner.
    if (qs == nullptr || (qs->owner != owner && qs->owner != QUERY_SPELLER_MAPPED_OWNER))
        return;
    // While drop_shared_use reports other holders, nothing below may run: the parts are still in
    // use.
    if (!drop_shared_use(qs->count, true))
        return;
    if (qs->owner == QUERY_SPELLER_MAPPED_OWNER) {
        // Its parts point into the image: a mapping of its own goes with it; otherwise the
        // image it was rebuilt in (or its segment) releases it.
        if (qs->image_map != nullptr)
            free_mmap_query_speller(qs);
        return;
    }
    // The array tests cover a speller whose allocation failed part way. The reader raises
    // nb_special as soon as a special speller is stored, so one whose triggers could not be read
    // is released here too.
    for (uint32_t i = 0; i < qs->nb_special; i++) {
        if (qs->special != nullptr && qs->special[i] != nullptr)
            rm_thread_speller(qs->special[i], qs->special[i]->owner);
        if (qs->first_triggers != nullptr)
            release_trigger(qs->first_triggers[i]);
        if (qs->next_triggers != nullptr)
            release_trigger(qs->next_triggers[i]);
    }
    qv_free(qs->special);
    qv_free(qs->max_query_words);
    qv_free(qs->first_triggers);
    qv_free(qs->next_triggers);
    if (qs->ms != nullptr)
        rm_multi_speller(qs->ms, qs->ms->owner);
    // The language choice inside the multi speller may hold this tokenizer as well, with a use of
    // its own taken in read_query_speller. This gives back only the query speller's use, so the
    // order of the two releases does not matter.
    if (qs->tokenizer != nullptr)
        rm_tokenizer_o(qs->tokenizer, qs->tokenizer->owner);
    if (qs->cs != nullptr)
        rm_case_semantic(qs->cs, qs->cs->owner);
    if (qs->default_context != nullptr)
        rm_query_speller_context(qs->default_context, qs->default_context->owner);
    if (qs->html_tokenizer != nullptr)
        rm_tokenizer_o(qs->html_tokenizer, qs->html_tokenizer->owner);
    // The table holds only keys and indexes; the dictionary spellers themselves are released from
    // the array further down.
    free_hash_string(qs->keys);
    if (qs->map != nullptr)
        release_chmap(qs->map);
    if (qs->case_map != nullptr)
        release_case_mapping(qs->case_map);
    for (uint32_t i = 0; i < qs->nb_rspellers; i++)
        release_rspeller(qs->rspellers[i]);
    qv_free(qs->rspellers);
    qv_free(qs);
}

int allocate_special_query_speller(query_speller *qs, uint32_t n)
{
    // QV_FAILED is given the condition that must hold and is true when it does not.
    if (QV_FAILED(qs != nullptr))
        return 0;
    // At least one slot is allocated, so that with n = 0 the arrays are still non-null and the
    // test at the end means the same for every n. The four pointers are overwritten without being
    // freed, so call this once per speller. After a failure the arrays that were obtained stay in
    // qs for rm_query_speller; nb_special is left to the caller.
    const uint64_t room = n > 0 ? n : 1;
    qs->special = static_cast<thread_speller **>(qv_alloc0(sizeof(thread_speller *) * room));
    qs->max_query_words = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * room));
    qs->first_triggers = static_cast<fso **>(qv_alloc0(sizeof(fso *) * room));
    qs->next_triggers = static_cast<fso **>(qv_alloc0(sizeof(fso *) * room));
    return qs->special != nullptr && qs->max_query_words != nullptr && qs->first_triggers != nullptr &&
                   qs->next_triggers != nullptr
               ? 1
               : 0;
}

// ---------------------------------------------------------------- keys

int add_key_rspeller_query_speller(query_speller *qs, const char *key, rspeller *rs)
{
    if (QV_FAILED(qs != nullptr && key != nullptr && rs != nullptr))
        return 0;
    // Its key table and arrays lie in the image or its region: never grown.
    if (qs->owner == QUERY_SPELLER_MAPPED_OWNER) {
        QS_RAISE(kMappedKeys);
        return 0;
    }
    // The key table is created with the first key, so a speller without dictionary spellers has
    // none and the lookups must expect null.
    if (qs->keys == nullptr && (qs->keys = init_hash_string(QUERY_SPELLER_KEY_BUCKETS, 0)) == nullptr)
        return 0;
    // The larger array is obtained before the key is added: were the key added first, a failed
    // allocation would leave it with an index that has no speller. With two spellers held, grown
    // has three slots and the new key gets index 2.
    auto *grown = static_cast<rspeller **>(qv_alloc(sizeof(rspeller *) * (qs->nb_rspellers + 1)));
    if (grown == nullptr)
        return 0;
    if (add_elt_hash_string(qs->keys, key, qs->nb_rspellers) == QV_NONE) {
        qv_free(grown);
        return 0;
    }
    // With no spellers yet the old array is null, which memcpy must not be given even for zero
    // bytes.
    if (qs->nb_rspellers > 0)
        memcpy(grown, qs->rspellers, sizeof(rspeller *) * qs->nb_rspellers);
    take_shared_use(rs->count);
    grown[qs->nb_rspellers++] = rs;
    qv_free(qs->rspellers);
    qs->rspellers = grown;
    // Setting rspeller_lookup changes get_speller_for_lang_query_speller for every key: from now
    // on it looks among the dictionary spellers only.
    qs->rspeller_keys = 1;
    qs->rspeller_lookup = 1;
    return 1;
}

int add_key_speller_query_speller(query_speller *qs, const char *key, thread_speller *ts)
{
    // Keyed thread spellers live in the multi speller, so one must be present before the first key
    // is added.
    if (QV_FAILED(qs != nullptr && key != nullptr && ts != nullptr) || qs->ms == nullptr)
        return 0;
    if (qs->owner == QUERY_SPELLER_MAPPED_OWNER) {
        QS_RAISE(kMappedKeys);
        return 0;
    }
    if (add_key_speller_multi_speller(qs->ms, key, ts) == 0)
        return 0;
    qs->speller_keys = 1;
    return 1;
}

rspeller *get_rspeller_from_id_query_speller(const query_speller *qs, uint32_t index)
{
    // The result is borrowed: no use is taken, and it lasts no longer than qs. An index past the
    // end gives null, which also covers a speller with no dictionary spellers.
    return qs != nullptr && index < qs->nb_rspellers ? qs->rspellers[index] : nullptr;
}

rspeller *get_rspeller_from_key_query_speller(const query_speller *qs, const char *key)
{
    if (qs == nullptr || qs->keys == nullptr || key == nullptr)
        return nullptr;
    // The index from the table is not tested here; the call by id checks its range.
    return get_rspeller_from_id_query_speller(qs, get_info_hash_string(key, qs->keys));
}

rspeller *get_rspeller_query_speller(const query_speller *qs, uint32_t lang_id)
{
    // The language number is turned into its ISO code and looked up as a key, so a dictionary
    // speller is found this way only if its line was keyed with that code.
    char code[8] = {};
    if (id_to_iso_str_lingp_language(code, lang_id) == nullptr)
        return nullptr;
    return get_rspeller_from_key_query_speller(qs, code);
}

speller *get_speller_for_lang_query_speller(const query_speller *qs, const char *key)
{
    if (qs == nullptr || key == nullptr)
        return nullptr;
    // The two kinds of key are not combined. With "en" as a dictionary speller and "fr" as a keyed
    // thread speller, asking for "fr" gives null and the thread speller is not tried.
    if (qs->rspeller_lookup != 0) {
        const rspeller *rs = get_rspeller_from_key_query_speller(qs, key);
        return rs != nullptr ? get_sp_thread_speller(rs->ts) : nullptr;
    }
    if (qs->speller_keys == 0 || qs->ms == nullptr || qs->ms->keys == nullptr)
        return nullptr;
    // The multi speller's table gives a position in its secondary array. A missing key, a position
    // out of range and a missing array all end as null.
    const uint32_t position = get_info_hash_string(key, qs->ms->keys);
    if (position == QV_NONE || position >= qs->ms->nb_positions || qs->ms->secondary == nullptr)
        return nullptr;
    return get_sp_thread_speller(qs->ms->secondary[position]);
}

// ---------------------------------------------------------------- text configuration

query_speller *load_txt_query_speller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QS_RAISE(kCannotOpen, path);
        return nullptr;
    }
    // The directory without its last separator, as the dictionary-speller lines take it.
    d_string *directory = nullptr;
    // The last '/' wins, and a backslash is looked for only when the path has no '/'.
    // "conf/fr.cfg" gives "conf", "/fr.cfg" keeps the one byte "/", and "fr.cfg" leaves directory
    // null.
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        slash = strrchr(path, '\\');
    bool ok = true;
    if (slash != nullptr) {
        directory = init_d_string(static_cast<uint64_t>(slash - path) + 1);
        ok = directory != nullptr && ncpy_d_string(directory, path, slash == path ? 1 : slash - path) != 0;
    }
    const char *dir = directory != nullptr ? get_buff_d_string(directory) : nullptr;
    // The key and value buffers are shared by all lines; what a line leaves in them is valid only
    // until the next one is read.
    d_string *key = init_d_string(32);
    d_string *value = init_d_string(256);
    thread_line items = {};
    // After one failed allocation the rest are not tried, and those slots stay null from the
    // initializer above.
    for (d_string *thread_line::*slot : kItems)
        ok = ok && (items.*slot = init_d_string(64)) != nullptr;
    ok = ok && key != nullptr && value != nullptr;

    query_speller *qs = nullptr;
    bool main_dictionary = false;
    line_reader lines(file);
    // The first line that fails ends the reading; the buffers and the file are still released
    // below on the common path.
    while (ok && lines.next()) {
        const char *line = lines.text();
        if (line[0] == '\0' || line[0] == '#')
            continue;
        if (strncmp(line, "BINDATA=", 8) == 0) {
            const char *p = line + 8;
            skip_spaces(&p);
            ok = resolve_path(value, p, strlen(p), dir);
            query_speller *loaded = nullptr;
            // ".sqs" in the file name selects an image that is mapped; any other name is read as a
            // stored speller and owned by thread 0.
            if (ok)
                loaded = strstr(qv_file_name_of_path(get_buff_d_string(value)), ".sqs") != nullptr
                             ? get_mmap_query_speller(get_buff_d_string(value))
                             : load_query_speller(get_buff_d_string(value), 0);
            ok = loaded != nullptr;
            // A second BINDATA line replaces the speller and with it the keys and maps that lines
            // in between had added, so the lines meant for a speller must follow its BINDATA line.
            // When the load failed, qs becomes null here and the cleanup at the end has nothing
            // left to release.
            rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
            qs = loaded;
            // An image carries its keyed spellers: they are the main dictionary.
            main_dictionary = ok && qs->owner == QUERY_SPELLER_MAPPED_OWNER &&
                              (qs->rspeller_keys != 0 || qs->speller_keys != 0);
        } else if (strncmp(line, "CHMAP=", 6) == 0 || strncmp(line, "CASE_MAPPING=", 13) == 0) {
            if (qs == nullptr)
                break;
            // Only two prefixes reach this point and they differ in their second byte, 'H' or 'A';
            // the choice also sets how many bytes to skip, 6 or 13.
            const bool is_chmap = line[1] == 'H';
            const char *p = line + (is_chmap ? 6 : 13);
            skip_spaces(&p);
            ok = resolve_path(value, p, strlen(p), dir);
            if (ok && is_chmap) {
                chmap *map = load_chmap(get_buff_d_string(value));
                if ((ok = map != nullptr)) {
                    take_shared_use(map->top.count);
                    replace_held(qs->map, map, release_chmap);
                }
            } else if (ok) {
                case_mapping *cm = load_case_mapping(get_buff_d_string(value));
                if ((ok = cm != nullptr)) {
                    take_shared_use(cm->count);
                    replace_held(qs->case_map, cm, release_case_mapping);
                }
            }
        } else if (strstr(line, ".rs") != nullptr || strstr(line, ".srs") != nullptr) {
            // The extension is looked for in the whole line, so this test has to precede the
            // thread-speller branch, which would take any line with a colon. Both spellings are
            // needed because ".srs" does not contain ".rs".
            ok = add_dictionary_line(qs, line, dir, key);
            main_dictionary = ok;
        } else {
            const char *rest = split_key(key, line);
            if (rest == nullptr) {
                // A line without a colon is only reported; reading goes on and ok stays true.
                QS_WARN("Ignoring invalid line in config file: %s", line);
                continue;
            }
            main_dictionary = false;
            ok = parse_items(&items, rest, dir);
            // Without a plain item there is no speller to attach the other items to, so the line
            // adds nothing.
            if (ok && given(items.speller)) {
                main_dictionary = true;
                ok = add_thread_line(qs, get_buff_d_string(key), items, line);
            }
        }
    }
    p_fclose(file);
    // Only a warning: the speller is still returned.
    if (ok && !main_dictionary)
        QS_WARN("No main dictionary loaded");
    for (d_string *thread_line::*slot : kItems)
        free_d_string(items.*slot);
    free_d_string(value);
    free_d_string(key);
    free_d_string(directory);
    if (!ok) {
        // Whatever was built before the failure is given back: a partial speller is no result.
        rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
        return nullptr;
    }
    // Can be null without a raised error: a configuration of comments alone gives just the warning
    // above.
    return qs;
}

// ---------------------------------------------------------------- files

// Body layout: see the header.
int write_query_speller(FILE *stream, const query_speller *qs)
{
    if (QV_FAILED(stream != nullptr && qs != nullptr))
        return 0;
    // Everything required is checked before the first byte goes out, so an incomplete speller
    // leaves the stream untouched. The dictionary spellers, the character map and the case mapping
    // are neither required nor written; the text configuration adds them after loading.
    bool complete = qs->ms != nullptr && qs->tokenizer != nullptr && qs->cs != nullptr &&
                    (qs->nb_special == 0 || (qs->special != nullptr && qs->max_query_words != nullptr &&
                                             qs->first_triggers != nullptr && qs->next_triggers != nullptr));
    for (uint32_t i = 0; complete && i < qs->nb_special; i++)
        complete = qs->special[i] != nullptr;
    if (!complete) {
        QS_RAISE(kIncomplete);
        return 0;
    }
    bool ok = qv_write_int32_t(stream, QUERY_SPELLER_TYPE) != 0 &&
              qv_write_int32_t(stream, QUERY_SPELLER_VERSION) != 0 &&
              qv_write_int32_t(stream, static_cast<int32_t>(qs->nb_special)) != 0;
    // The order of these fields is the stored form: read_query_speller takes them back in exactly
    // this sequence, so a change here needs the same change there.
    for (uint32_t i = 0; ok && i < qs->nb_special; i++)
        ok = write_thread_speller(stream, qs->special[i]) != 0 &&
             qv_write_int32_t(stream, static_cast<int32_t>(qs->max_query_words[i])) != 0 &&
             write_trigger(stream, qs->first_triggers[i]) && write_trigger(stream, qs->next_triggers[i]);
    ok = ok && qv_write_int32_t(stream, static_cast<int32_t>(qs->max_words_trigger)) != 0 &&
         write_multi_speller(stream, qs->ms) != 0 && write_tokenizer_o(qs->tokenizer, stream) != 0 &&
         write_case_semantic(stream, qs->cs) != 0;
    // One word always follows the case semantic, saying whether a context comes next, so the
    // reader never has to guess from the end of the stream.
    if (ok && qs->default_context == nullptr)
        ok = qv_write_int32_t(stream, QUERY_SPELLER_NO_CONTEXT) != 0;
    else if (ok)
        ok = qv_write_int32_t(stream, QUERY_SPELLER_CONTEXT_TYPE) != 0 &&
             write_query_speller_context(stream, qs->default_context) != 0;
    return ok ? 1 : 0;
}

query_speller *read_query_speller(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!read_word(stream, &type))
        return nullptr;
    // The type and version words are part of the body, so a speller can be read from the middle of
    // a larger stream as well as from a file of its own.
    if (type != QUERY_SPELLER_TYPE) {
        QS_RAISE("Unknown object type\n");
        return nullptr;
    }
    if (!read_word(stream, &version))
        return nullptr;
    if (version != QUERY_SPELLER_VERSION) {
        QS_RAISE("Unknown version (%d)\n", version);
        return nullptr;
    }
    int32_t n = 0;
    if (!read_word(stream, &n))
        return nullptr;
    // Each special speller takes more than 16 bytes: check the count before allocating.
    // A stream that cannot tell what is left (a pipe) is bounded by the count limit alone.
    const int64_t left = qv_remaining_bytes(stream);
    // With n = 5 at least 80 bytes must be left, so 70 is refused before anything is allocated.
    // The cast makes the product 64-bit, and a negative left, meaning unknown, skips only that
    // part of the test.
    if (n < 0 || static_cast<uint32_t>(n) > QUERY_SPELLER_CONFIG_MAX_SPECIAL || (left >= 0 && left < 16 * static_cast<int64_t>(n))) {
        QS_RAISE("Corrupt query speller file: %d special spellers.\n", n);
        return nullptr;
    }
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return nullptr;
    bool ok = allocate_special_query_speller(qs, static_cast<uint32_t>(n)) != 0;
    // Every component is required: a reader that gives null fails the whole read.
    for (int32_t i = 0; ok && i < n; i++) {
        thread_speller *ts = read_thread_speller(stream);
        ok = ts != nullptr;
        if (!ok)
            break;
        // The use is taken and nb_special raised before the triggers are read: if one of them
        // fails, rm_query_speller sees this speller and whatever trigger was already stored.
        take_shared_use(ts->count);
        qs->special[i] = ts;
        qs->nb_special = static_cast<uint32_t>(i) + 1;
        int32_t max_words = 0;
        ok = read_word(stream, &max_words) && read_trigger(stream, &qs->first_triggers[i]) &&
             read_trigger(stream, &qs->next_triggers[i]);
        qs->max_query_words[i] = static_cast<uint32_t>(max_words);
    }
    int32_t max_trigger = 0;
    ok = ok && read_word(stream, &max_trigger);
    qs->max_words_trigger = static_cast<uint32_t>(max_trigger);
    // The pattern of the required parts: read only while all went well, keep the pointer in qs,
    // and take its use at once, so that a later failure can hand the whole of qs to
    // rm_query_speller.
    if (ok && (ok = (qs->ms = read_multi_speller(stream)) != nullptr))
        take_shared_use(qs->ms->count);
    if (ok && (ok = (qs->tokenizer = read_tokenizer_o(stream)) != nullptr))
        take_shared_use(qs->tokenizer->count);
    if (ok && (ok = (qs->cs = read_case_semantic(stream)) != nullptr))
        take_shared_use(qs->cs->count);
    int32_t mark = 0;
    ok = ok && read_word(stream, &mark);
    // Any word other than the two marks means the stream is out of step, and the speller is
    // refused rather than returned without a context.
    if (ok && mark == QUERY_SPELLER_CONTEXT_TYPE) {
        if ((ok = (qs->default_context = read_query_speller_context(stream)) != nullptr))
            take_shared_use(qs->default_context->count);
    } else if (ok && mark != QUERY_SPELLER_NO_CONTEXT) {
        QS_RAISE("Corrupt query speller file: context mark %d.\n", mark);
        ok = false;
    }
    if (!ok) {
        rm_query_speller(qs, qs->owner);
        return nullptr;
    }
    // The language choice tokenizes with the query tokenizer when it has none of its own.
    language_id *lid = qs->ms->lid;
    // A tokenizer the language choice already has is kept. Otherwise it becomes a second holder of
    // the query tokenizer, hence the extra use: without it, releasing one holder could free the
    // tokenizer under the other.
    if (lid != nullptr && lid->short_text_tokenizer == nullptr) {
        take_shared_use(qs->tokenizer->count);
        lid->short_text_tokenizer = qs->tokenizer;
    }
    return qs;
}

int save_query_speller(const char *path, const query_speller *qs)
{
    if (QV_FAILED(path != nullptr && qs != nullptr))
        return 0;
    // The lambda supplies only the body, and its result tells save_typed_file_speller whether the
    // writing succeeded.
    return save_typed_file_speller(path, QUERY_SPELLER_TYPE, "zedaziz/query_speller/query_speller",
                                   [qs](FILE *stream) { return write_query_speller(stream, qs) != 0; });
}

query_speller *load_query_speller(const char *path, int32_t thread_id)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QS_RAISE(kCannotOpen, path);
        return nullptr;
    }
    int32_t version = 0;
    // A first check that lets the error name the path. read_query_speller reads type and version
    // again, so this relies on read_file_type leaving the stream at its start.
    if (read_file_type(file, &version) != QUERY_SPELLER_TYPE) {
        p_fclose(file);
        QS_RAISE("%s: unknown file type\n", path);
        return nullptr;
    }
    query_speller *qs = read_query_speller(file);
    p_fclose(file);
    if (qs == nullptr)
        return nullptr;
    // The reader guarantees a multi speller and non-null special spellers, so neither is tested
    // here.
    acquire_thread_multi_speller(qs->ms, thread_id, 1);
    for (uint32_t i = 0; i < qs->nb_special; i++)
        acquire_thread_thread_speller(qs->special[i], thread_id, 1);
    // The owner is what rm_query_speller compares: a speller loaded with thread_id 3 is released
    // with 3, while a call with 0 returns without effect.
    qs->owner = thread_id;
    return qs;
}

// ---------------------------------------------------------------- helpers

void skip_spaces(const char **text)
{
    // Moves the caller's own pointer over spaces and tabs only. It stops at the terminating zero,
    // so a blank line leaves it on an empty string.
    if (text == nullptr || *text == nullptr)
        return;
    while (is_blank(**text))
        (*text)++;
}

void zedaziz_dll_entry() {}
