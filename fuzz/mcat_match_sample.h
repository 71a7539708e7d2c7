// The rule set the document-matching fuzz targets share: the rules' fields (a named "title",
// the default "body"), sentences cut at ".", and the sample term and concept matchers, built
// quietly in a temporary folder.
#pragma once

#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"

namespace qv_fuzz {

// A table of three words a categoriser record owns (one per category of a small sample).
template <class T>
T *words_of(T a, T b, T c)
{
    auto *p = static_cast<T *>(qv_alloc0(3 * sizeof(T)));
    p[0] = a;
    p[1] = b;
    p[2] = c;
    return p;
}

// true when every matcher was built.
inline bool add_sample_match_parts(mcatrules *rules)
{
    mcat_field_manager *fields = init_field_manager();
    in_add_field_name(fields, "title");
    in_add_default_field_name(fields, "body", nullptr);
    rules->field_manager = fields;
    rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    rules->uses_sentences = 1;
    bool ready = false;
    d_string *dir = init_d_string(64);
    if (dir != nullptr && qv_tempdir(dir) != nullptr) {
        const qv_diag_sink previous = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
        ready = mcat_rules_sample::add_matchers(rules, get_buff_d_string(dir)) == 1;
        set_qv_diag_sink(previous);
        qv_remove_tempdir(get_buff_d_string(dir));
    }
    free_d_string(dir);
    return ready;
}

}  // namespace qv_fuzz
