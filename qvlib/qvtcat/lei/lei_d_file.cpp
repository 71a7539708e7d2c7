// The stored engine. Rows follow one order in the writer and the reader; version 1 files
// end before the light concepts.
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/file_cookies.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Six arrays of one rule layout: two of nb_rules, then the count and four of nb_elements.
uint32_t *lei::*const kRuleArrays[2] = {&lei::rule_starts, &lei::rule_lengths};
uint32_t *lei::*const kElementArrays[4] = {&lei::element_inputs, &lei::element_outputs, &lei::element_ops,
                                           &lei::element_weights};

void write_rules(lei_writer &w, lei *engine)
{
    w.word(engine->nb_rules);
    if (engine->nb_rules == 0)
        return;
    for (uint32_t *lei::*array : kRuleArrays)
        w.words(engine->*array, engine->nb_rules);
    w.word(engine->nb_elements);
    for (uint32_t *lei::*array : kElementArrays)
        w.words(engine->*array, engine->nb_elements);
    w.ok = w.ok && write_fsobject(engine->rule_fso, w.file) == 1;
}

bool corrupt(const char *why)
{
    QV_RAISE_AT(kLeiModule, __LINE__, "read_lei", "Corrupt fact engine: %s.\n", why);
    return false;
}

// n words into a new array; the stream must hold them before anything is allocated.
bool read_array(lei_reader &r, uint32_t **out, uint32_t n)
{
    if (!r.items.need(uint64_t{n} * 4))
        return false;
    auto *values = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * 4 + 4));
    if (values == nullptr)
        return false;
    *out = values;
    for (uint32_t i = 0; i < n; i++)
        if (!r.word(&values[i]))
            return false;
    return true;
}

bool read_rules(lei_reader &r, lei *engine)
{
    if (!r.word(&engine->nb_rules))
        return false;
    if (engine->nb_rules == 0)
        return true;
    for (uint32_t *lei::*array : kRuleArrays)
        if (!read_array(r, &(engine->*array), engine->nb_rules))
            return false;
    if (!r.word(&engine->nb_elements))
        return false;
    for (uint32_t *lei::*array : kElementArrays)
        if (!read_array(r, &(engine->*array), engine->nb_elements))
            return false;
    // Matching walks each rule's elements from its start: they must lie inside the lists.
    for (uint32_t i = 0; i < engine->nb_rules; i++)
        if (engine->rule_starts[i] > engine->nb_elements ||
            engine->rule_lengths[i] > engine->nb_elements - engine->rule_starts[i])
            return corrupt("a rule lies outside its element lists");
    if ((engine->rule_fso = read_fsobject(r.file)) == nullptr)
        return false;
    engine->rule_fso->count++;
    return true;
}

bool read_body(lei_reader &r, lei *e, int32_t version)
{
    if (!r.optional(LEI_TOKENIZER_MARK, &e->tokenizer, universal_read_tokenizer_o, add_count_tokenizer_o) ||
        !r.optional(LEI_SENTENCE_TOKENIZER_MARK, &e->sentence_tokenizer, read_sentence_tkzo) ||
        !r.optional(LEI_MDIC_MARK, &e->mdic, read_mdic) ||
        !r.optional(LEI_HNTAGGER_MARK, &e->hntagger, read_hntagger) ||
        !r.optional(LEI_ALPHABET_MARK, &e->alphabet, fsz_read_alph_o, add_count_alph_o) || !read_rules(r, e))
        return false;
    // The extractor's reader gives it the one use this record holds.
    if (!r.optional(CONCEPTS_TYPE, &e->concepts, read_concepts, [](concepts *c) {
            if (c->ref_count == 0)
                c->ref_count = 1;
        }))
        return false;
    return r.optional(SSEM_DB_TYPE, &e->ssem_db, read_ssem_db) &&
           r.optional(LEI_FST_RULES_TYPE, &e->fst_rules, read_lei_fst_rules) &&
           r.optional(LEI_HISTORY_TYPE, &e->history, read_lei_history) &&
           (version < 2 || r.optional(LIGHT_CONCEPTS_TYPE, &e->light_concepts, read_light_concepts));
}

}  // namespace

bool read_header_lei(lei_reader &r, int32_t type, const char *bad_type, int32_t lowest, int32_t highest,
                     int32_t *version, int line, const char *function)
{
    int32_t stored = 0;
    if (!r.word(&stored))
        return false;
    if (stored != type) {
        QV_RAISE_AT(kLeiModule, line, function, "%s\n", bad_type);
        return false;
    }
    if (!r.word(version))
        return false;
    if (*version < lowest || *version > highest) {
        QV_RAISE_AT(kLeiModule, line, function, "Unknown version\n");
        return false;
    }
    return true;
}

int write_lei(FILE *file, lei *engine)
{
    if (file == nullptr || engine == nullptr)
        return 0;
    // Rules without their lists or automaton would give a file no reader can follow.
    if (engine->nb_rules != 0 &&
        (engine->rule_starts == nullptr || engine->rule_lengths == nullptr || engine->element_inputs == nullptr ||
         engine->element_outputs == nullptr || engine->element_ops == nullptr || engine->element_weights == nullptr ||
         engine->rule_fso == nullptr)) {
        QV_RAISE_AT(kLeiModule, __LINE__, __func__, "Rules without their element lists or automaton.\n");
        return 0;
    }
    lei_writer w{file};
    w.word(LEI_TYPE);
    w.word(LEI_VERSION);
    w.optional(LEI_TOKENIZER_MARK, engine->tokenizer, [](FILE *f, tokenizer_o *t) { return write_tokenizer_o(t, f); });
    w.optional(LEI_SENTENCE_TOKENIZER_MARK, engine->sentence_tokenizer, write_sentence_tkzo);
    w.optional(LEI_MDIC_MARK, engine->mdic, write_mdic);
    w.optional(LEI_HNTAGGER_MARK, engine->hntagger, write_hntagger);
    w.optional(LEI_ALPHABET_MARK, engine->alphabet, write_alph_o);
    write_rules(w, engine);
    w.optional(CONCEPTS_TYPE, engine->concepts, write_concepts);
    w.optional(SSEM_DB_TYPE, engine->ssem_db, write_ssem_db);
    w.optional(LEI_FST_RULES_TYPE, engine->fst_rules, write_lei_fst_rules);
    w.optional(LEI_HISTORY_TYPE, engine->history, write_lei_history);
    w.optional(LIGHT_CONCEPTS_TYPE, engine->light_concepts, write_light_concepts);
    return w.ok && ferror(file) == 0 ? 1 : 0;
}

int savef_lei(FILE *file, lei *engine)
{
    if (file == nullptr || engine == nullptr || write_file_type(file, 1, LEI_TYPE) != 1)
        return 0;
    return write_lei(file, engine);
}

int save_lei(const char *path, lei *engine)
{
    FILE *file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const int written = savef_lei(file, engine);
    const bool closed = p_fclose(file) == 0;
    return written == 1 && closed ? 1 : 0;
}

lei *read_lei(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    lei_reader r{file};
    int32_t version = 0;
    if (!read_header_lei(r, LEI_TYPE, "Incorrect file type", 1, LEI_VERSION, &version, __LINE__, __func__))
        return nullptr;
    lei *engine = init_lei();
    if (engine == nullptr)
        return nullptr;
    if (!read_body(r, engine, version)) {
        rm_lei(engine, 0);
        return nullptr;
    }
    return engine;
}

lei *load_lei(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    lei *engine = read_file_type(file, nullptr) == LEI_TYPE ? read_lei(file) : nullptr;
    p_fclose(file);
    return engine;
}
