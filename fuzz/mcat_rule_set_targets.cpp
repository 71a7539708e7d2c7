// The compiled rule set record read from outside bytes. Seeds come from the writer in every
// dated version over a small rule set, bare and holding matchers of every kind; whatever the
// reader accepts must write itself back into bytes it reads again. The rule set's memory
// image is mapped and relocated from outside bytes too.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mcat_fuzz_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvtcat/mcatrules/mcat_rule_set_image.h"
#include "qvstd/mem_image.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

template <class T>
T *words(std::vector<T> values)
{
    auto *p = static_cast<T *>(qv_alloc0((values.size() + 1) * sizeof(T)));
    for (size_t i = 0; p != nullptr && i < values.size(); i++)
        p[i] = values[i];
    return p;
}

// One rule of two terms in a named and a default field, with node weights, two macro
// levels, an output string and a term link.
mcatrules *sample()
{
    constexpr int32_t none = static_cast<int32_t>(MCAT_RULES_NONE);
    constexpr uint32_t end = MCAT_RULES_LIST_END;
    mcatrules *r = init_mcatrules();
    if (r == nullptr)
        return nullptr;
    r->field_manager = init_field_manager();
    hash_string *scratch = init_hash_string(31, 0);
    in_add_field_name(r->field_manager, "title");
    in_add_default_field_name(r->field_manager, "body", scratch);
    free_hash_string(scratch);
    std::vector<int32_t> exist(2 + MCAT_RULES_SLOT_SPARE, none);
    exist[0] = 0;
    r->field_exist_actions = words(exist);
    r->field_not_exist_actions = words(std::vector<int32_t>(exist.size(), none));
    r->nb_action_sets = 1;
    r->action_set_starts = words<uint32_t>({0});
    r->action_list_length = 3;
    r->action_list = words<uint32_t>({0, 1, end});
    r->nb_terms = 2;
    r->term_enabled = words<int32_t>({1, 1});
    r->term_rule = words<uint32_t>({0, 0});
    r->term_ordinals = words<int32_t>({0, 1});
    r->nb_rules = 1;
    r->rule_program_start = words<uint32_t>({0});
    r->program_length = 5;
    r->program = words<int32_t>({1, 2, 1000, 1001, static_cast<int32_t>(end)});
    r->rule_cell_count = words<uint32_t>({4});
    r->rule_positional = words<uint8_t>({1});
    r->rule_only_or = words<uint8_t>({0});
    r->nb_node_weights = 1;
    r->node_weights = words<float>({0.5f});
    r->node_weight_kinds = words<int32_t>({1});
    r->rule_node_start = words<uint32_t>({0});
    r->nb_macro_levels = 2;
    r->rule_macro_level = words<uint32_t>({1});
    r->rule_macro_actions = words<uint32_t>({0});
    r->rule_reference_start = words<uint32_t>({0});
    r->reference_list_length = 1;
    r->reference_list = words<uint32_t>({end});
    r->term_concept_numbers = words<int32_t>({none, 3});
    r->term_report_position = words<uint8_t>({1, 1});
    r->term_has_output = words<uint8_t>({1, 0});
    r->term_output_offsets = words<uint32_t>({0, MCAT_RULES_NONE});
    r->outputs_length = 2;
    r->outputs = words<char>({'x', '\0'});
    r->rule_concept_numbers = words<int32_t>({none});
    r->term_links = init_hash_long(7);
    add_elt_hash_long(r->term_links, 1, 0);
    r->nb_term_links = 1;
    return r;
}

// The sample with its matchers, built in a private directory removed afterwards.
mcatrules *sample_with_matchers()
{
    d_string *dir = init_d_string(64);
    mcatrules *r = dir != nullptr ? sample() : nullptr;
    if (r == nullptr) {
        free_d_string(dir);
        return nullptr;
    }
    const std::string root = qv_tempdir(dir) != nullptr ? get_buff_d_string(dir) : "";
    if (root.empty() || mcat_rules_sample::add_matchers(r, root) != 1) {
        rm_mcatrules(r, 0);
        r = nullptr;
    }
    if (!root.empty())
        qv_remove_tempdir(root.c_str());
    free_d_string(dir);
    return r;
}

}  // namespace

QV_FUZZ_TARGET(mcat_rule_set)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    mcatrules *r = read_mcatrules(in.get());
    if (r == nullptr)
        return 0;
    // Term matchers of the oldest layouts have no tokenizer and are refused by the writer.
    const std::string again = bytes_written([&](FILE *f) { return write_mcatrules(f, r) == 1; });
    if (!again.empty()) {
        qv_fuzz::reread_or_trap(again, read_mcatrules, rm_mcatrules);
    }
    rm_mcatrules(r, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_rule_set)
{
    qv_fuzz::quiet_errors();
    const int32_t previous = get_qv_write_time_stamp();
    for (mcatrules *r : {sample(), sample_with_matchers()}) {
        for (int32_t date : {0, 20100101, 20090101, 20080801, 20080620, 20080301, 20071001, 20070101, 20061010,
                             20060701, 20040101, 20031130, 20030101, 20020101}) {
            set_qv_write_time_stamp(date);
            if (r != nullptr)
                sink.add(bytes_written([&](FILE *f) { return write_mcatrules(f, r) == 1; }));
        }
        rm_mcatrules(r, 0);
    }
    set_qv_write_time_stamp(previous);
}

// The memory image of a rule set: any bytes mapped and relocated; what relocates matches a
// plain and an XML document within the mapping. Seeds: the images of the sample, bare and
// with matchers of every kind.
QV_FUZZ_TARGET(mcat_rule_set_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    static const int ready = init_mcat();
    if (ready != 1)
        return 0;
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        mcatrules *r = offset_pointers_mcatrules(static_cast<const mcatrules *>(map), extent);
        if (r == nullptr)
            return;
        qv_fuzz::match_text_mcatrules(r, "John ate an apple and a pear. Wild 42", {0, 4});
        rm_offset_mcatrules(r);
    });
}

QV_FUZZ_SEEDS(mcat_rule_set_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    for (mcatrules *r : {sample(), sample_with_matchers()}) {
        if (r != nullptr)
            sink.add(qv_fuzz::selected(0, bytes_written([r](FILE *f) { return write_mmapfile_mcatrules(r, f, nullptr) == 1; })));
        rm_mcatrules(r, 0);
    }
}
