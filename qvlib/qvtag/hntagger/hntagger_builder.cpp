// The rule-based tagger's builder: dictionary, tokenizers and grammatical rules in that
// order, each component stored with one use; any required step that fails releases the
// partly built tagger.
#include "qvtag/hntagger/hntagger_builder.h"

#include "qvcl/case_semantic_ext.h"
#include "qvcl/chmap.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

// Collects resource paths in an option map and then turns them into a tagger, stopping at the
// first required step that fails. The setters all go through one helper that refuses a null
// builder or value, and the build reads the same keys back, handing the whole map to the
// dictionary step. Once the dictionary is stored in the tagger, releasing the tagger releases it
// too, so later failures need only one cleanup call. Case semantics are added afterwards, to a
// tagger that already has its dictionary.
int set_option(hntagger_builder *builder, const char *key, const char *value)
{
    if (builder == nullptr || builder->options == nullptr || value == nullptr)
        return 0;
    return set_info_at_val(builder->options, key, value) != 0 ? 1 : 0;
}

hntagger *fail(hntagger *tagger)
{
    // Owner 0 matches the tag init_hntagger leaves in a new tagger, so this releases it with
    // whatever components it has so far.
    rm_hntagger(tagger, 0);
    return nullptr;
}

}   // namespace

hntagger_builder *init_hntagger_builder()
{
    auto *builder = static_cast<hntagger_builder *>(qv_alloc0(sizeof(hntagger_builder)));
    if (builder == nullptr)
        return nullptr;
    builder->options = init_at_val();
    if (builder->options == nullptr) {
        qv_free(builder);
        return nullptr;
    }
    return builder;
}

void rm_hntagger_builder(hntagger_builder *builder, int32_t owner)
{
    if (builder == nullptr)
        return;
    // The owner is compared only while several uses remain. With count 2, a matching call brings
    // it to 1 and the record stays; the next call frees it whatever owner it passes, as it also
    // does for a new builder with count 0.
    if (builder->count > 1) {
        if (owner == builder->owner)
            builder->count--;
        return;
    }
    rm_at_val(builder->options, 0);
    qv_free(builder);
}

int set_dic_hntagger_builder(hntagger_builder *builder, const char *path)
{
    return set_option(builder, "dic", path);
}

int set_tag_mapping_hntagger_builder(hntagger_builder *builder, const char *path)
{
    return set_option(builder, "tag_mapping", path);
}

int set_tkzo_hntagger_builder(hntagger_builder *builder, const char *path)
{
    return set_option(builder, "tkzo", path);
}

int set_sent_tkzo_hntagger_builder(hntagger_builder *builder, const char *path)
{
    return set_option(builder, "stkzo", path);
}

int set_rules_hntagger_builder(hntagger_builder *builder, const char *path)
{
    return set_option(builder, "rules", path);
}

int set_suffix_dic_hntagger_builder(hntagger_builder *builder, int flag)
{
    if (builder == nullptr)
        return 0;
    // A flag of 0 stores nothing and still answers 1, so it does not take back a "1" set earlier
    // on the same builder.
    return flag != 0 ? set_option(builder, "suffix_dic", "1") : 1;
}

hntagger *builder_hntagger(const hntagger_builder *builder)
{
    return builder_hntagger_in(builder, nullptr);
}

hntagger *builder_hntagger_in(const hntagger_builder *builder, const char *temp_parent)
{
    if (builder == nullptr || builder->options == nullptr)
        return nullptr;
    // The dictionary comes first, while there is no tagger to undo, so a failure here can simply
    // return null.
    hntagger_dic *dic = build_hntagger_dic(builder->options, temp_parent);
    if (dic == nullptr)
        return nullptr;
    hntagger *tagger = init_hntagger();
    if (tagger == nullptr) {
        // The tagger does not hold the dictionary yet, so it must be released by hand here. After
        // the assignment below that would be a double release.
        rm_hntagger_dic(dic, 0);
        return nullptr;
    }
    tagger->dictionary = dic;
    dic->count++;
    const char *tkzo = get_info_value_at_val("tkzo", builder->options);
    // A missing path and a file that does not load both give null and end the build the same way.
    tokenizer_o *tokenizer = tkzo != nullptr ? load_tokenizer_o(tkzo) : nullptr;
    if (tokenizer == nullptr)
        return fail(tagger);
    set_tkzo_hntagger(tagger, tokenizer);
    if (const char *stkzo = get_info_value_at_val("stkzo", builder->options); stkzo != nullptr) {
        if (sentence_tkzo *st = load_sentence_tkzo(stkzo); st != nullptr)
            set_stkzo_hntagger(tagger, st);
    }
    // Rules come last, when the tagger already has its dictionary and tokenizers. Without a
    // "rules" path the step is skipped, but a path that was given must compile.
    if (const char *rules = get_info_value_at_val("rules", builder->options);
        rules != nullptr && add_rules_hntagger_in(tagger, rules, temp_parent) == 0)
        return fail(tagger);
    return tagger;
}

int add_case_semantic_ext_hntagger(hntagger *tagger, const char *case_path, const char *map_path,
                                   const char *internal_encoding, const char *other_encoding)
{
    if (tagger == nullptr || tagger->dictionary == nullptr || case_path == nullptr || map_path == nullptr)
        return 0;
    case_semantic *cs = load_from_txt_file_case_semantic(case_path);
    // The map is loaded only when the table was, so a failure of the first file costs no second
    // load.
    chmap *map = cs != nullptr ? load_chmap(map_path) : nullptr;
    // Captures by reference and returns 0, so each failing exit below can release what was loaded
    // and answer in one statement. It must not be called once the extended record has been built,
    // because that record then owns both.
    auto release = [&]() {
        if (cs != nullptr)
            rm_case_semantic(cs, 0);
        if (map != nullptr)
            rm_chmap(map, 0);
        return 0;
    };
    if (cs == nullptr || map == nullptr)
        return release();
    const int32_t internal_id = str_to_id_qv_encoding(internal_encoding);
    const int32_t other_id = str_to_id_qv_encoding(other_encoding);
    if (internal_id == 0 || other_id == 0) {
        // Null names are replaced by text because passing a null pointer to %s is undefined. The
        // other encoding is printed first, the internal one second.
        QV_RAISE(QV_ERR_ERROR, "Unknown encoding %s or %s", other_encoding != nullptr ? other_encoding : "(null)",
                 internal_encoding != nullptr ? internal_encoding : "(null)");
        return release();
    }
    case_semantic_ext *ext = build_case_semantic_ext(cs, map, internal_id, other_id);
    if (ext == nullptr)
        return release();
    // The record now holds the table and the map: they go with it.
    hntagger_dic *dic = tagger->dictionary;
    // The old semantics are dropped only now that the new record exists, so every earlier failure
    // leaves the tagger as it was.
    if (dic->case_semantics != nullptr)
        rm_case_semantic_ext(dic->case_semantics, 0);
    dic->case_semantics = ext;
    dic->has_case_semantics = 1;
    // The encoding changes together with the table, since the table is built for texts in this
    // internal encoding.
    tagger->internal_encoding = internal_id;
    return 1;
}
