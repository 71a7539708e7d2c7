// thsrs_speller: life cycle, user words and phrases, the misuse check over a sentence, and
// the file body. The check reads the record only; its scratch comes from the caller's pool.
#include "zedaziz/thsrs_speller/thsrs_speller.h"

#include <algorithm>
#include <string_view>

#include "qvcl/classifier.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/text_o.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/case.h"

namespace {

const char kModule[] = "zedaziz/thsrs_speller/thsrs_speller";

#define THSRS_SPELLER_RAISE(...) pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, __VA_ARGS__)

// A record rebuilt in a region goes with the region; its parts were rebuilt there too and
// say so, while an image without parts is always rebuilt on the heap.
bool rebuilt_in_region(const thsrs_speller *ts)
{
    return (ts->th != nullptr && ts->th->in_region != 0) ||
           (ts->context != nullptr && ts->context->in_region != 0) ||
           (ts->user_context != nullptr && ts->user_context->in_region != 0);
}

// The check's scratch, borrowed from the pool for one call.
struct MisuseScratch {
    p_engine *pool;
    d_string *alternatives = get_ds_p_engine(pool);
    d_string *left = get_ds_p_engine(pool);       // left context and its '/'
    d_string *right = get_ds_p_engine(pool);      // '/' and the right context
    d_string *text = get_ds_p_engine(pool);       // the test text as built
    d_string *lowered = get_ds_p_engine(pool);    // and lower-cased, as matched
    d_string *infos = get_ds_p_engine(pool);
    dl_tab *word_bounds = get_dl_p_engine(pool);
    dl_tab *char_bounds = get_dl_p_engine(pool);
    classifier_engine *engine = nullptr;          // made on the first word with alternatives

    explicit MisuseScratch(p_engine *p) : pool(p) {}
    ~MisuseScratch()
    {
        for (d_string *s : {alternatives, left, right, text, lowered, infos})
            if (s != nullptr)
                release_ds_p_engine(pool, s);
        for (dl_tab *t : {word_bounds, char_bounds})
            if (t != nullptr)
                release_dl_p_engine(pool, t);
        rm_classifier_engine(engine, 0);
    }
    MisuseScratch(const MisuseScratch &) = delete;
    MisuseScratch &operator=(const MisuseScratch &) = delete;
    bool ready() const
    {
        return alternatives != nullptr && left != nullptr && right != nullptr && text != nullptr &&
               lowered != nullptr && infos != nullptr && word_bounds != nullptr && char_bounds != nullptr;
    }
};

// A match of a test text that covers the tested word: its words counted from the window's
// first word and its characters in the lowered text (ends inclusive).
struct CoveringMatch {
    int32_t first_word = 0;
    int32_t last_word = 0;
    int32_t first_char = 0;
    int32_t last_char = 0;
};

// The first match of the lowered text that covers word tested of the window's words, in the
// context list, else in the user list. A match that misses the word says nothing of it and
// is passed over, as is one whose bounds leave the window or the text.
bool find_covering_match(CoveringMatch *found, MisuseScratch &scratch, const thsrs_speller *ts, int32_t tested,
                         int32_t window_words)
{
    const char *text = get_buff_d_string(scratch.lowered);
    const auto length = static_cast<int64_t>(last_c_d_string(scratch.lowered));
    for (const classifier *cl : {ts->context, ts->user_context}) {
        if (cl == nullptr)
            continue;
        const uint32_t n = match_pattern_with_string_classifier(scratch.word_bounds, scratch.char_bounds, scratch.infos,
                                                                text, '/', cl, 1, 1, scratch.engine);
        for (uint32_t k = 0; k < n; k++) {
            const int32_t s = get_at_dl_tab(scratch.word_bounds, 2 * k);
            const int32_t e = get_at_dl_tab(scratch.word_bounds, 2 * k + 1);
            const int32_t c0 = get_at_dl_tab(scratch.char_bounds, 2 * k);
            int32_t c1 = get_at_dl_tab(scratch.char_bounds, 2 * k + 1);
            // A match that reaches the text's end is given up to its NUL.
            if (c1 == length)
                c1--;
            if (s < 0 || s > tested || tested > e || e >= window_words || c0 < 0 || c0 > c1 || c1 >= length)
                continue;
            *found = {s, e, c0, c1};
            return true;
        }
    }
    return false;
}

// The test text for the middle word m (bytes), lowered and matched; true with a match
// covering the middle word.
bool test_middle_word(CoveringMatch *found, MisuseScratch &scratch, const thsrs_speller *ts, std::string_view m,
                      int32_t tested, int32_t window_words)
{
    const uint64_t left = last_c_d_string(scratch.left), right = last_c_d_string(scratch.right);
    if (memcpy_d_string(scratch.text, get_buff_d_string(scratch.left), left) == 0 ||
        memcat_d_string(scratch.text, m.data(), m.size()) == 0 ||
        memcat_d_string(scratch.text, get_buff_d_string(scratch.right), right) == 0 ||
        tolower_all_brute_std(scratch.lowered, get_buff_d_string(scratch.text)) == 0)
        return false;
    return find_covering_match(found, scratch, ts, tested, window_words);
}

// Words [first, end) of the sentence joined by '/' into out, with a '/' before the first one
// when slash_before is set; 1, or 0 when out could not grow.
int join_words(d_string *out, const sent_info *si, uint32_t first, uint32_t end, bool slash_before)
{
    clear_d_string(out);
    for (uint32_t k = first; k < end; k++) {
        if ((slash_before || k > first) && d_string_add_char(out, '/') == 0)
            return 0;
        if (fast_strcat_d_string(out, si_word(si, k)) == 0)
            return 0;
    }
    return 1;
}

int check_misuse(d_string *phrase, dl_tab *span, const sent_info *si, const thsrs_speller *ts, p_engine *pool)
{
    MisuseScratch scratch(pool);
    if (!scratch.ready())
        return 0;
    const uint32_t n_words = nb_words_sent_info(si);
    for (uint32_t i = 0; i < n_words; i++) {
        const char *word = si_word(si, i);
        const uint32_t n_alternatives = lookup_word_thesaurus(scratch.alternatives, word, ts->th);
        if (n_alternatives == 0)
            continue;
        if (scratch.engine == nullptr && (scratch.engine = init_classifier_engine()) == nullptr)
            return 0;
        // The window: up to five words on each side of word i, [b, end).
        const uint32_t b = i > THSRS_SPELLER_CONTEXT_WORDS ? i - THSRS_SPELLER_CONTEXT_WORDS : 0;
        const uint32_t end = std::min(n_words, i + 1 + THSRS_SPELLER_CONTEXT_WORDS);
        if (join_words(scratch.left, si, b, i, false) == 0 || join_words(scratch.right, si, i + 1, end, true) == 0)
            return 0;
        if (i > b && d_string_add_char(scratch.left, '/') == 0)
            return 0;
        const auto tested = static_cast<int32_t>(i - b);
        const auto window_words = static_cast<int32_t>(end - b);
        CoveringMatch match;
        // The word as written: a known phrase around it means it is used rightly.
        if (test_middle_word(&match, scratch, ts, word, tested, window_words))
            continue;
        // The lookup's out string stays as it is while the alternatives are tried.
        const std::string_view list(get_buff_d_string(scratch.alternatives), last_c_d_string(scratch.alternatives));
        for (size_t start = 0; start <= list.size();) {
            size_t stop = list.find(',', start);
            if (stop == std::string_view::npos)
                stop = list.size();
            const std::string_view alternative = list.substr(start, stop - start);
            start = stop + 1;
            if (alternative.empty() || !test_middle_word(&match, scratch, ts, alternative, tested, window_words))
                continue;
            // A span that could not be stored is no answer.
            if (set_at_dl_tab(span, 0, static_cast<int32_t>(b) + match.first_word) == nullptr ||
                set_at_dl_tab(span, 1, static_cast<int32_t>(b) + match.last_word) == nullptr)
                return 0;
            if (phrase != nullptr) {
                const char *lowered = get_buff_d_string(scratch.lowered);
                if (memcpy_d_string(phrase, lowered + match.first_char,
                                    static_cast<uint64_t>(match.last_char - match.first_char + 1)) == 0)
                    return 0;
                char *bytes = get_buff_d_string(phrase);
                for (uint64_t k = 0, length = last_c_d_string(phrase); k < length; k++)
                    if (bytes[k] == '/')
                        bytes[k] = ' ';
            }
            return 1;
        }
    }
    return 0;
}

// How far a body's read got with its thesaurus, which may keep the stream.
struct ThesaurusRead {
    bool started = false;   // its record was being read
    bool read = false;      // and came out whole
    bool text = false;      // with a text and index
};

thsrs_speller *read_body(FILE *file, ThesaurusRead *thesaurus_read)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != THSRS_SPELLER_TYPE) {
        THSRS_SPELLER_RAISE("%s", "Incorrect file type.\n");
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version) || version != THSRS_SPELLER_VERSION) {
        THSRS_SPELLER_RAISE("%s", "Unknown version.\n");
        return nullptr;
    }
    thesaurus_read->started = true;
    thesaurus *th = read_thesaurus(file);
    if (th == nullptr)
        return nullptr;
    thesaurus_read->read = true;
    thesaurus_read->text = th->text_index != nullptr;
    classifier *context = read_classifier(file);
    thsrs_speller *ts = context != nullptr ? build_thsrs_speller(th, context) : nullptr;
    if (ts == nullptr) {
        // Both are fresh: their one holder gives them back.
        rm_classifier(context, 0);
        rm_thesaurus(th);
    }
    return ts;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

thsrs_speller *init_thsrs_speller()
{
    return static_cast<thsrs_speller *>(qv_alloc0(sizeof(thsrs_speller)));
}

thsrs_speller *build_thsrs_speller(thesaurus *th, classifier *context)
{
    thsrs_speller *ts = init_thsrs_speller();
    if (ts == nullptr)
        return nullptr;
    ts->th = th;
    if (th != nullptr)
        take_shared_use(th->count);
    ts->context = context;
    if (context != nullptr)
        inc_refcount_classifier(context);
    return ts;
}

void rm_thsrs_speller(thsrs_speller *ts, int32_t owner)
{
    if (ts == nullptr)
        return;
    const bool over_image = ts->owner == THSRS_SPELLER_MAPPED_OWNER;
    if (!over_image && ts->owner != owner)
        return;
    if (!drop_shared_use(ts->count, true))
        return;
    const bool in_region = over_image && rebuilt_in_region(ts);
    rm_thesaurus(ts->th);
    // Each list is given back under its own owner: the use is this record's, whoever drops it.
    if (ts->context != nullptr)
        rm_classifier(ts->context, ts->context->top.owner);
    if (ts->user_context != nullptr)
        rm_classifier(ts->user_context, ts->user_context->top.owner);
    if (!in_region)
        qv_free(ts);
}

int load_config_thsrs_speller()
{
    return 0;
}

// ---------------------------------------------------------------- user data

int add_user_thsrs_thsrs_speller(thsrs_speller *ts, const char *path)
{
    if (ts == nullptr)
        return 0;
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        THSRS_SPELLER_RAISE("Unable to open %s.\n", path != nullptr ? path : "(null)");
        return 0;
    }
    if (ts->th == nullptr && (ts->th = init_thesaurus()) != nullptr)
        take_shared_use(ts->th->count);
    const int ok = ts->th != nullptr && load_user_file_thesaurus(ts->th, file) != 0;
    p_fclose(file);
    return ok ? 1 : 0;
}

int add_user_context_thsrs_speller(thsrs_speller *ts, const char *path)
{
    if (ts == nullptr || path == nullptr)
        return 0;
    set_trace_build_classifier(0);
    classifier *cl = build_classifier_with_exact_strings(path, '/', ',', 1);
    if (cl == nullptr)
        return 0;
    inc_refcount_classifier(cl);
    if (ts->user_context != nullptr)
        rm_classifier(ts->user_context, ts->user_context->top.owner);
    ts->user_context = cl;
    return 1;
}

// ---------------------------------------------------------------- checking

int check_misuse_thsrs_speller(d_string *phrase, dl_tab *span, const sent_info *si, const thsrs_speller *ts,
                               p_engine *pool)
{
    if (span == nullptr || si == nullptr || ts == nullptr || ts->th == nullptr || pool == nullptr)
        return 0;
    return check_misuse(phrase, span, si, ts, pool);
}

int check_misuse_str_thsrs_speller(d_string *phrase, dl_tab *span, const char *text, tokenizer_o *tk,
                                   const thsrs_speller *ts)
{
    if (span == nullptr || text == nullptr || tk == nullptr || ts == nullptr)
        return 0;
    sent_info *si = init_sent_info();
    p_engine *pool = init_p_engine();
    int found = 0;
    if (si != nullptr && pool != nullptr && tokenize_to_sent_info(si, text, tk) > 0 &&
        check_misuse_thsrs_speller(phrase, span, si, ts, pool) == 1) {
        const auto first = static_cast<uint32_t>(get_at_dl_tab(span, 0));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(span, 1));
        set_at_dl_tab(span, 0, si_start(si, first));
        set_at_dl_tab(span, 1, si_end(si, last));
        found = 1;
    }
    rm_p_engine(pool, 0);
    rm_sent_info(si, tk, 0);
    return found;
}

// ---------------------------------------------------------------- files
// Body (little-endian int32): 2938743, version 1, the thesaurus record, the context list.

int write_thsrs_speller(FILE *file, const thsrs_speller *ts)
{
    if (file == nullptr || ts == nullptr || ts->th == nullptr || ts->context == nullptr)
        return 0;
    return qv_write_int32_t(file, THSRS_SPELLER_TYPE) && qv_write_int32_t(file, THSRS_SPELLER_VERSION) &&
                   write_thesaurus(file, ts->th) == 1 && write_classifier(file, ts->context) == 1
               ? 1
               : 0;
}

thsrs_speller *read_thsrs_speller(FILE *file)
{
    ThesaurusRead thesaurus_read;
    return read_body(file, &thesaurus_read);
}

thsrs_speller *load_thsrs_speller(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        THSRS_SPELLER_RAISE("Unable to open %s.\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    int32_t version = 0;
    int32_t type = 0;
    thsrs_speller *ts = nullptr;
    ThesaurusRead thesaurus_read;
    if (!qv_try_read_int32_t(file, &version) || !qv_try_read_int32_t(file, &type) || type != THSRS_SPELLER_TYPE)
        THSRS_SPELLER_RAISE("Incorrect file type in %s.\n", path);
    else
        ts = read_body(file, &thesaurus_read);
    // A thesaurus text kept in its file reads from this stream for as long as it lives and
    // closes it when it goes, which a failed read may already have done: from the thesaurus
    // on, the stream is then left to it.
    const bool text_keeps_stream =
        hf_text_onfile() != 0 && thesaurus_read.started && (!thesaurus_read.read || thesaurus_read.text);
    if (!text_keeps_stream)
        p_fclose(file);
    return ts;
}
