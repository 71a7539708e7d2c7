// A compiled rule set holding every optional part with matchers of every kind, and the
// steps its image tests share: read-only pages, an image moved to another address, and a
// relocated rule set given back at the end of its scope, and the comparison of what a loaded
// and a relocated rule set report for a few documents.
#pragma once

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set_image.h"
#include "qvtcat/tests/mcat_match_fixture.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace mcat_image_test {

constexpr int32_t kNone = static_cast<int32_t>(MCAT_RULES_NONE);
constexpr int32_t kEnd = static_cast<int32_t>(MCAT_RULES_LIST_END);

template <class T> inline T *table_of(std::vector<T> values)
{
    auto *p = static_cast<T *>(qv_alloc0((values.size() + 1) * sizeof(T)));
    std::memcpy(p, values.data(), values.size() * sizeof(T));
    return p;
}

// Three rules over the two terms of the sample's matchers ("apple", "wild*", "[Person]",
// numbers above 10 in "title"; "pear" in exact case and "[Person]" in the default "body"):
// each term alone, and their OR weighted 0.5; with every optional table, a sentence
// tokenizer, term links and the matchers of every kind.
struct FullRules {
    qv_test::ScratchDir dir;
    mcatrules *r = init_mcatrules();
    FullRules()
    {
        const qv_test::QuietProgress quiet;
        register_qvltk_kinds();
        r->field_manager = init_field_manager();
        in_add_field_name(r->field_manager, "title");
        in_add_default_field_name(r->field_manager, "body", nullptr);
        const uint32_t room = nb_slots_mcatrules(r) + MCAT_RULES_SLOT_SPARE;
        r->field_exist_actions = table_of(std::vector<int32_t>(room, kNone));
        r->field_not_exist_actions = table_of(std::vector<int32_t>(room, kNone));
        r->nb_terms = 2;
        r->term_enabled = table_of<int32_t>({1, 1});
        r->term_rule = table_of<uint32_t>({0, 1});
        r->term_ordinals = table_of<int32_t>({0, 0});
        r->term_quiet = table_of<int32_t>({0, 0});
        r->nb_rules = 3;
        r->rule_program_start = table_of<uint32_t>({0, 2, 4});
        r->program_length = 9;
        r->program = table_of<int32_t>({1000, kEnd, 1001, kEnd, MCAT_OP_OR, 2, 1000, 1001, kEnd});
        r->rule_cell_count = table_of<uint32_t>({1, 1, 4});
        r->rule_positional = table_of<uint8_t>({0, 0, 0});
        r->rule_only_or = table_of<uint8_t>({0, 0, 1});
        r->nb_node_weights = 1;
        r->node_weights = table_of<float>({0.5f});
        r->node_weight_kinds = table_of<int32_t>({0});
        r->rule_node_start = table_of<uint32_t>({0, 0, 0});
        r->nb_macro_levels = 2;
        r->rule_macro_level = table_of<uint32_t>({0, 0, 1});
        r->rule_macro_actions = table_of<uint32_t>({MCAT_RULES_NONE, MCAT_RULES_NONE, MCAT_RULES_NONE});
        r->rule_reference_start = table_of<uint32_t>({0, 0, 0});
        r->reference_list_length = 1;
        r->reference_list = table_of<uint32_t>({MCAT_RULES_LIST_END});
        r->term_concept_numbers = table_of<int32_t>({kNone, 4});
        r->term_report_position = table_of<uint8_t>({1, 1});
        r->term_has_output = table_of<uint8_t>({0, 1});
        r->term_output_offsets = table_of<uint32_t>({MCAT_RULES_NONE, 0});
        r->outputs_length = 4;
        r->outputs = table_of<char>({'o', 'u', 't', '\0'});
        r->rule_concept_numbers = table_of<int32_t>({kNone, 9, kNone});
        r->term_links = init_hash_long(7);
        add_elt_hash_long(r->term_links, 1, 0);
        r->nb_term_links = 1;
        r->uses_sentences = 1;
        r->sentence_tokenizer =
            build_sentence_tkzo(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]")));
        EXPECT_NE(r->sentence_tokenizer, nullptr);
        r->relevancy_threshold = 0.25f;
        EXPECT_EQ(mcat_rules_sample::add_matchers(r, dir.path()), 1);
    }
    ~FullRules() { rm_mcatrules(r, 0); }
    FullRules(const FullRules &) = delete;
    FullRules &operator=(const FullRules &) = delete;
};

// An image block of its own pages, so that it can be made read-only.
struct Pages {
    uint64_t length;
    void *at;
    explicit Pages(uint64_t bytes)
        : length(bytes), at(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~Pages() { munmap(at, length); }
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;
    void seal() { ASSERT_EQ(mprotect(at, length, PROT_READ), 0); }
};

// The image of object built in one block and moved to read-only pages at another address;
// *built_at is where it was built (what its stored pointers count from).
template <typename T, uint64_t (*Mem)(const T *), uint64_t (*Serialize)(void *, const T *)>
std::unique_ptr<Pages> moved_image_of(const T *object, uint64_t *bytes, uint64_t *built_at)
{
    *bytes = Mem(object);
    EXPECT_GT(*bytes, 0u);
    Pages first(*bytes);
    EXPECT_EQ(Serialize(first.at, object), *bytes);
    auto moved = std::make_unique<Pages>(*bytes);
    std::memcpy(moved->at, first.at, *bytes);
    moved->seal();
    *built_at = reinterpret_cast<uintptr_t>(first.at);
    return moved;
}

inline std::unique_ptr<Pages> moved_image(const mcatrules *r, uint64_t *bytes, uint64_t *built_at)
{
    return moved_image_of<mcatrules, mem_mcatrules, serialize_mcatrules>(r, bytes, built_at);
}

// The file form of an image, written to a temporary file of expected bytes and mapped
// read-only from it.
struct MappedImage {
    void *at = MAP_FAILED;
    uint64_t length = 0;
    template <typename T>
    MappedImage(const T *object, uint64_t (*serialize_to_file)(FILE *, const T *), uint64_t expected)
    {
        FILE *file = tmpfile();
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return;
        length = serialize_to_file(file, object);
        EXPECT_EQ(length, expected);
        fflush(file);
        if (length > 0)
            at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fileno(file), 0);
        EXPECT_NE(at, MAP_FAILED);
        fclose(file);
    }
    ~MappedImage()
    {
        if (at != MAP_FAILED)
            munmap(at, length);
    }
    MappedImage(const MappedImage &) = delete;
    MappedImage &operator=(const MappedImage &) = delete;
};

struct Relocated {
    mcatrules *r;
    explicit Relocated(mcatrules *rules) : r(rules) {}
    ~Relocated() { rm_offset_mcatrules(r); }
    Relocated(const Relocated &) = delete;
    Relocated &operator=(const Relocated &) = delete;
};

// A match set-up that gives back its init_mcat once its engine is gone, so that tests run
// after it in the process see the state they expect.
struct PairedMatching {
    struct Release {
        ~Release() { free_mcat(); }
    } release;
    mcat_test::Matching m;
};

// Everything a match reports, in one comparable text.
inline std::string outcome(mcat_test::Matching &m, const mcatrules *r, const std::string &text, const char *type,
                    int32_t mode)
{
    set_compute_weight_mcatrules_context(m.options, mode);
    set_match_positions_mcatrules_context(m.options, 1);
    const int n = m.match(r, text, type);
    std::string out = std::to_string(n) + ":";
    for (int32_t i = 0; i < get_nb_rules_mcat_result(m.result); i++) {
        out += " r" + std::to_string(get_internal_id_mcat_result(m.result, i));
        if (static_cast<size_t>(i) < m.result->rule_weights.size())
            out += "@" + std::to_string(m.result->rule_weights[static_cast<size_t>(i)]);
        for (int32_t k = 0; k < get_nb_matches_in_rule_mcatrules_result(m.result, i); k++) {
            int32_t start = 0, end = 0;
            get_rule_matchpos_mcatrules_result(&start, &end, i, k, m.result);
            out += " [" + std::to_string(start) + "," + std::to_string(end) + "]";
        }
    }
    return out;
}

struct sample_document {
    const char *text;
    const char *type;
};
inline const sample_document kDocuments[] = {
    {"John ate an apple and a pear", "txt"},
    {"<doc><title>apple 42 wildcat</title><body>John met a Pear, then a pear.</body></doc>", "xml"},
    {"<doc><title>5</title><body>nothing here</body></doc>", "xml"},
    {"big apple in the fall. Wild things", "txt"},
    {"", "txt"},
};

// Loaded and relocated rule sets report the same for every document in every weight mode.
inline void expect_same_matches(const mcatrules *loaded, const mcatrules *moved)
{
    PairedMatching pa, pb;
    mcat_test::Matching &a = pa.m, &b = pb.m;
    int reported = 0;
    for (const auto &doc : kDocuments)
        for (int32_t mode : {0, 2, 4}) {
            SCOPED_TRACE(std::string(doc.text) + " mode " + std::to_string(mode));
            const std::string want = outcome(a, loaded, doc.text, doc.type, mode);
            EXPECT_EQ(outcome(b, moved, doc.text, doc.type, mode), want);
            reported += want.find(" r") != std::string::npos ? 1 : 0;
        }
    EXPECT_GT(reported, 0) << "the documents must match some rule";
}

}  // namespace mcat_image_test
