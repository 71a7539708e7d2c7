// lei_builder: configuration reading and the build order of the engine's resources. See
// lei_builder.h.
#include "qvtcat/lei/lei_builder.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/parse_repository.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

constexpr const char *kModule = "qvtcat/lei/lei_builder";

const char *const kKeys[] = {"TOKENIZER",   "SENTENCE_TOKENIZER", "MDIC",   "GRAM",
                             "CONCEPTS",    "HNTAGGER",           "SSEMDB", "FSRULES",
                             "DERIVED_FIRSTNAMES", "NH_HISTORY_RULES"};

template <typename T> T *take_use(T *object)
{
    if (object != nullptr)
        object->count++;
    return object;
}

const char *attr(const lei_builder *builder, const char *key)
{
    return get_info_value_at_val(key, builder->attributes);
}

// Rules over the loaded automaton, which they hold; it goes when no rules were made.
lei_fst_rules *rules_over(fso *automaton, const ssem_db *db, alph_o *alphabet)
{
    if (automaton == nullptr)
        return nullptr;
    lei_fst_rules *rules = fso_to_lei_fst_rules(automaton, db, alphabet);
    if (rules == nullptr)
        rm_fsobject(automaton);
    return take_use(rules);
}

// The grammar file's rules compiled, or an empty engine; null only without memory.
lei *grammar_engine(const char *path)
{
    if (path == nullptr)
        return init_lei();
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to open %s.", path);
        return init_lei();
    }
    ty *grammar = build_ty_lei_gram();
    ty_engine *parser = init_ty_engine();
    lei_gram *gram = init_lei_gram();
    lei *engine = nullptr;
    if (grammar != nullptr && parser != nullptr && gram != nullptr) {
        line_reader lines(file);
        while (lines.next())
            parse_line_lei_gram(gram, lines.text(), grammar, parser);
        engine = lei_gram_to_lei(gram);
    }
    std::fclose(file);
    rm_lei_gram(gram, 0);
    rm_ty_engine(parser, 0);
    rm_ty(grammar, 0);
    return engine != nullptr ? engine : init_lei();
}

bool ensure_nh_history(lei *engine)
{
    if (engine->history == nullptr && (engine->history = take_use(init_lei_history())) == nullptr)
        return false;
    if (engine->history->nh_history == nullptr &&
        (engine->history->nh_history = take_use(init_lei_nh_history())) == nullptr)
        return false;
    return true;
}

void add_resources(lei *engine, const lei_builder *builder)
{
    if (const char *path = attr(builder, "TOKENIZER"))
        if (tokenizer_o *tokenizer = universal_load_tokenizer_o(path))
            engine->tokenizer = take_use(tokenizer);
    if (const char *path = attr(builder, "SENTENCE_TOKENIZER"))
        if (sentence_tkzo *sentences = load_sentence_tkzo(path))
            engine->sentence_tokenizer = take_use(sentences);
    if (const char *path = attr(builder, "MDIC"))
        if (mdic *dictionary = load_mdic(path))
            engine->mdic = take_use(dictionary);
    if (const char *path = attr(builder, "CONCEPTS"))
        if (concepts *extractor = load_concepts(path))
            engine->concepts = extractor;   // the engine is its only holder
    if (const char *path = attr(builder, "HNTAGGER"))
        if (hntagger *tagger = load_hntagger(path))
            engine->hntagger = take_use(tagger);
    if (const char *path = attr(builder, "SSEMDB"))
        if (ssem_db *db = load_ssem_db(path))
            engine->ssem_db = take_use(db);
}

void add_fst_rules(lei *engine, const lei_builder *builder)
{
    const char *path = attr(builder, "FSRULES");
    if (path == nullptr)
        return;
    if (engine->ssem_db == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "A semantic SSEM_DB needs to be specified when FSRULES is used");
        return;
    }
    engine->fst_rules = rules_over(load_fsobject(path), engine->ssem_db, nullptr);
}

void add_history(lei *engine, const lei_builder *builder)
{
    if (const char *path = attr(builder, "DERIVED_FIRSTNAMES"))
        if (classifier *names = load_classifier(path)) {
            if (!ensure_nh_history(engine)) {
                rm_classifier(names, 0);
                return;
            }
            names->top.count++;
            engine->history->nh_history->first_names = names;
        }
    const char *path = attr(builder, "NH_HISTORY_RULES");
    if (path == nullptr)
        return;
    fso *automaton = load_fsobject(path);
    if (automaton == nullptr)
        return;
    if (!ensure_nh_history(engine)) {
        rm_fsobject(automaton);
        return;
    }
    if (engine->ssem_db == nullptr) {
        rm_fsobject(automaton);
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to build NH_HISTORY_RULES before SSEM_DB is loaded");
        return;
    }
    engine->history->nh_history->nh_rules = rules_over(automaton, engine->ssem_db, get_alph_lei(engine));
}

}   // namespace

lei_builder *init_lei_builder()
{
    auto *builder = static_cast<lei_builder *>(qv_alloc0(sizeof(lei_builder)));
    if (builder == nullptr)
        return nullptr;
    builder->attributes = init_at_val();
    if (builder->attributes == nullptr) {
        qv_free(builder);
        return nullptr;
    }
    builder->attributes->count = 1;
    return builder;
}

void rm_lei_builder(lei_builder *builder, int32_t owner)
{
    if (builder == nullptr || builder->owner != owner)
        return;
    if (builder->ref_count >= 2) {
        builder->ref_count--;
        return;
    }
    rm_at_val(builder->attributes, 0);
    qv_free(builder);
}

int set_attr_lei_builder(lei_builder *builder, const char *key, const char *value)
{
    if (builder == nullptr)
        return 0;
    return set_info_at_val(builder->attributes, key, value);
}

int read_key_lines_lei_builder(at_val *map, const char *path, const char *const *keys, uint32_t nb_keys,
                               const char *module, const char *function)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(module, __LINE__, function, "Unable to open %s", path != nullptr ? path : "(null)");
        return 0;
    }
    bool complete = true;
    line_reader lines(file);
    while (complete && lines.next()) {
        const char *line = lines.text();
        for (uint32_t k = 0; k < nb_keys; k++) {
            const size_t length = std::strlen(keys[k]);
            if (std::strncmp(line, keys[k], length) == 0 && line[length] == ':') {
                // A resource dropped for want of memory would build a different object.
                complete = set_info_at_val(map, keys[k], line + length + 1) == 1;
                break;
            }
        }
    }
    std::fclose(file);
    return complete ? 1 : 0;
}

lei_builder *make_from_config_file_lei_builder(const char *path)
{
    lei_builder *builder = init_lei_builder();
    if (builder == nullptr)
        return nullptr;
    if (read_key_lines_lei_builder(builder->attributes, path, kKeys, std::size(kKeys), kModule, __func__) == 0) {
        rm_lei_builder(builder, 0);
        return nullptr;
    }
    return builder;
}

lei *build_lei(const lei_builder *builder)
{
    if (builder == nullptr)
        return nullptr;
    lei *engine = grammar_engine(attr(builder, "GRAM"));
    if (engine == nullptr)
        return nullptr;
    add_resources(engine, builder);
    add_fst_rules(engine, builder);
    add_history(engine, builder);
    return engine;
}

int build_from_config_file_lei_builder(const char *output_path, const char *config_path)
{
    create_parse_repository();
    int written = 0;
    lei_builder *builder = make_from_config_file_lei_builder(config_path);
    if (builder != nullptr) {
        lei *engine = build_lei(builder);
        FILE *out = engine != nullptr && output_path != nullptr ? std::fopen(output_path, "wb") : nullptr;
        if (engine != nullptr && out == nullptr)
            QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to open %s.",
                        output_path != nullptr ? output_path : "(null)");
        if (out != nullptr) {
            written = write_file_type(out, 1, LEI_TYPE) == 1 && write_lei(out, engine) == 1 ? 1 : 0;
            if (p_fclose(out) != 0)
                written = 0;
        }
        rm_lei(engine, 0);
        rm_lei_builder(builder, 0);
    }
    delete_parse_repository();
    return written;
}
