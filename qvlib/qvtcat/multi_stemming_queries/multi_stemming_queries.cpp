// Multi-language query stemmer: record, files and the language choice of a phrase.
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"

#include <array>
#include <cstring>
#include <vector>

#include "qvltk/language_id/language_id.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr char kModule[] = "qvtcat/multi_stemming_queries/multi_stemming_queries";
constexpr char kWhat[] = "multi-language stemmer";
constexpr uint32_t kSpareSlots = 10;   // the reader's tables hold n + 10 entries

// Callers match these locations as the system has always reported them, whatever the
// lines of this file: the line is part of the message.
constexpr int kBuildUnknownLanguageLine = 85;
constexpr int kReadTypeLine = 153;
constexpr int kReadVersionLine = 183;
constexpr int kLoadOpenLine = 208;
constexpr int kLoadTypeLine = 224;

int append_multi_stemming_queries(multi_stemming_queries *m, int32_t language, stemming_queries *s)
{
    const uint32_t index = m->nb_stemmers;
    if (set_at_dl_tab(m->languages, index, language) == nullptr || call_set_at_dp_tab(m->stemmers, index, s) == nullptr)
        return 0;
    m->nb_stemmers = index + 1;
    return 1;
}

// The record with tables of the given size, or null without memory.
multi_stemming_queries *new_multi_stemming_queries(uint32_t size)
{
    auto *m = static_cast<multi_stemming_queries *>(qv_alloc0(sizeof(multi_stemming_queries)));
    if (m == nullptr)
        return nullptr;
    m->languages = init_dl_tab(size);
    m->stemmers = init_dp_tab(size);
    if (m->languages == nullptr || m->stemmers == nullptr) {
        rm_multi_stemming_queries(m, 0);
        return nullptr;
    }
    return m;
}

// A build that cannot finish hands its parts back as they came: the uses it took are
// returned, nothing the caller still owns is released.
void undo_build_multi_stemming_queries(multi_stemming_queries *m)
{
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        if (auto *s = static_cast<stemming_queries *>(get_at_dp_tab(m->stemmers, i)))
            s->ref_count--;
    if (m->language_identifier != nullptr)
        m->language_identifier->count--;
    free_dl_tab(m->languages);
    free_dp_tab(m->stemmers);
    qv_free(m);
}

}  // namespace

multi_stemming_queries *init_multi_stemming_queries()
{
    return new_multi_stemming_queries(MULTI_STEMMING_QUERIES_TABLE_SIZE);
}

multi_stemming_queries *build_multi_stemming_queries(uint32_t n, const char *language_names,
                                                     stemming_queries *const *stemmers, language_id *identifier)
{
    if (n > 0 && (QV_FAILED(language_names != nullptr) || QV_FAILED(stemmers != nullptr)))
        return nullptr;
    multi_stemming_queries *m = init_multi_stemming_queries();
    if (m == nullptr)
        return nullptr;
    if (identifier != nullptr)
        identifier->count++;
    m->language_identifier = identifier;
    const char *name = language_names;
    for (uint32_t i = 0; i < n; i++, name += strlen(name) + 1) {
        const uint32_t language = language_str_to_id(name);
        if (language == LINGP_UNKNOWN_LANGUAGE) {
            QV_RAISE_AT(kModule, kBuildUnknownLanguageLine, "build_multi_stemming_queries", "Unknown language.\n");
            continue;
        }
        if (append_multi_stemming_queries(m, static_cast<int32_t>(language), stemmers[i]) == 0) {
            undo_build_multi_stemming_queries(m);
            return nullptr;
        }
        if (stemmers[i] != nullptr)
            stemmers[i]->ref_count++;
    }
    return m;
}

void rm_multi_stemming_queries(multi_stemming_queries *m, int32_t owner)
{
    if (m == nullptr || m->owner != owner)
        return;
    if (m->ref_count >= 2) {
        m->ref_count--;
        return;
    }
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        rm_stemming_queries(static_cast<stemming_queries *>(get_at_dp_tab(m->stemmers, i)), owner);
    if (m->language_identifier != nullptr)
        rm_language_id(m->language_identifier, m->language_identifier->owner);
    free_dl_tab(m->languages);
    free_dp_tab(m->stemmers);
    qv_free(m);
}

stemming_queries *get_stqu_multi_stemming_queries(const multi_stemming_queries *m, uint32_t language)
{
    if (m == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(m->languages, i)) == language)
            return static_cast<stemming_queries *>(get_at_dp_tab(m->stemmers, i));
    return nullptr;
}

// ---------------------------------------------------------------- files

int write_multi_stemming_queries(FILE *file, const multi_stemming_queries *m)
{
    // The identifier is always in the record: without one no reader could take the file.
    if (file == nullptr || m == nullptr || m->language_identifier == nullptr)
        return 0;
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        if (get_at_dp_tab(m->stemmers, i) == nullptr)
            return 0;
    qv_file_sink out(file);
    out.i32(MULTI_STEMMING_QUERIES_TYPE);
    out.i32(MULTI_STEMMING_QUERIES_VERSION);
    out.u32(m->nb_stemmers);
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        out.i32(get_at_dl_tab(m->languages, i));
    if (!out.ok)
        return 0;
    for (uint32_t i = 0; i < m->nb_stemmers; i++)
        if (write_stemming_queries(file, static_cast<const stemming_queries *>(get_at_dp_tab(m->stemmers, i))) == 0)
            return 0;
    return write_language_id(file, m->language_identifier) != 0 ? 1 : 0;
}

multi_stemming_queries *read_multi_stemming_queries(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    const qv_file_items in{file, kWhat};
    int32_t type = 0, version = 0;
    uint32_t n = 0;
    // A stream that ends before the type or the version reads as 0 there: the same errors.
    qv_file_source head(file);
    head.i32(&type);
    if (type != MULTI_STEMMING_QUERIES_TYPE) {
        QV_RAISE_AT(kModule, kReadTypeLine, "read_multi_stemming_queries", "Unknown file type.\n");
        return nullptr;
    }
    head.i32(&version);
    if (version != MULTI_STEMMING_QUERIES_VERSION) {
        QV_RAISE_AT(kModule, kReadVersionLine, "read_multi_stemming_queries", "Unkown version.\n");
        return nullptr;
    }
    // The count comes from the file: its language numbers must be there before we allocate.
    if (!in.word(&n) || !in.need(static_cast<uint64_t>(n) * 4))
        return nullptr;
    multi_stemming_queries *m = new_multi_stemming_queries(n + kSpareSlots);
    if (m == nullptr)
        return nullptr;
    std::vector<int32_t> languages(n);
    for (uint32_t i = 0; i < n; i++)
        if (!in.word(&languages[i])) {
            rm_multi_stemming_queries(m, 0);
            return nullptr;
        }
    for (uint32_t i = 0; i < n; i++) {
        stemming_queries *s = read_stemming_queries(file);
        if (s == nullptr || append_multi_stemming_queries(m, languages[i], s) == 0) {
            if (s != nullptr)
                rm_stemming_queries(s, s->owner);
            rm_multi_stemming_queries(m, 0);
            return nullptr;
        }
        s->ref_count++;
    }
    m->language_identifier = read_language_id(file);
    if (m->language_identifier == nullptr) {
        rm_multi_stemming_queries(m, 0);
        return nullptr;
    }
    m->language_identifier->count++;
    return m;
}

multi_stemming_queries *load_multi_stemming_queries(const char *path)
{
    const char *shown = path != nullptr ? path : "";
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(kModule, kLoadOpenLine, "load_multi_stemming_queries", "Unable to open %s.\n", shown);
        return nullptr;
    }
    if (read_file_type(file, nullptr) != MULTI_STEMMING_QUERIES_TYPE) {
        p_fclose(file);
        QV_RAISE_AT(kModule, kLoadTypeLine, "load_multi_stemming_queries", "Unknown file type in %s.\n", shown);
        return nullptr;
    }
    multi_stemming_queries *m = read_multi_stemming_queries(file);
    p_fclose(file);   // member readers may have registered the stream for cookies
    return m;
}

// ---------------------------------------------------------------- stemming

uint32_t lookup_multi_stemming_queries(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets,
                                       d_string *texts, const char *phrase, const multi_stemming_queries *m,
                                       const stemming_queries_context *context)
{
    // The stemmers take their options from the context: without one there is nothing to do.
    if (m == nullptr || m->nb_stemmers == 0 || phrase == nullptr || context == nullptr ||
        m->language_identifier == nullptr)
        return 0;
    const auto *first = static_cast<const stemming_queries *>(get_at_dp_tab(m->stemmers, 0));
    if (first == nullptr || first->tokenizer == nullptr)
        return 0;
    const language_id *lid = m->language_identifier;
    // Sets are at most as large as the identifier's language count; the stack holds them all
    // unless a record says otherwise.
    std::array<int32_t, LANGUAGE_ID_MAX_LANGUAGES> stack_languages;
    std::vector<int32_t> large_languages;
    int32_t *word_languages = stack_languages.data();
    if (lid->longest_set > stack_languages.size()) {
        large_languages.resize(lid->longest_set);
        word_languages = large_languages.data();
    }
    std::array<uint32_t, MULTI_STEMMING_QUERIES_COUNTERS> counters{};
    uint32_t nb_words = 0;
    tokenizer_o *tokenizer = first->tokenizer;
    held_token held(tokenizer);
    token *t = held.get();
    if (t == nullptr)
        return 0;
    for (token *cur = first_token_tokenizer_o(tokenizer, t, phrase); cur != nullptr;
         cur = next_token_tokenizer_o(tokenizer, t, phrase)) {
        nb_words++;
        const char *word = get_buff_d_string(cur->text);
        if (word == nullptr)
            continue;
        const uint32_t found = identify_word_language_id(word_languages, word, lid, nullptr);
        for (uint32_t i = 0; i < found; i++) {
            // Numbers past the counters name no language we could stem for: ignored.
            const int32_t language = word_languages[i];
            if (language >= 0 && static_cast<uint32_t>(language) < counters.size())
                counters[static_cast<uint32_t>(language)]++;
        }
    }
    uint32_t winner = 0, best = 0;
    for (uint32_t language = 0; language < counters.size(); language++)
        if (counters[language] > best) {   // strictly more: the lower number keeps a tie
            best = counters[language];
            winner = language;
        }
    if (best == 0)
        return 0;
    // In float, as the ratio is stored: in double, 0.6f widens to a little over 0.6 and three
    // words of five would fall short of a share of 0.6.
    if (static_cast<float>(nb_words) * context->language_ratio > static_cast<float>(best))
        return 0;
    const stemming_queries *stemmer = get_stqu_multi_stemming_queries(m, winner);
    if (stemmer == nullptr)
        return 0;
    // A token record costs several allocations: a stemmer that cuts with the same tokenizer
    // reuses the one the counting walked with.
    if (stemmer->tokenizer == tokenizer)
        return stemming_on_phrases_with_token(starts, ends, markers, text_offsets, texts, phrase, stemmer, context, t);
    return stemming_on_phrases(starts, ends, markers, text_offsets, texts, phrase, stemmer, context);
}

// ---------------------------------------------------------------- host entry

extern "C" void qvtex_dll_entry() {}
