// One body every registered kind must pass, driven by the registries themselves: each fso
// kind is made from a small source, compared with it through the slots, converted back,
// written and read, and mapped read-only as an image elsewhere, then compared again; each
// code kind and tokenizer kind is made from its row's sample and its codes or tokens
// compared the same way. A kind registered later gets the same checks without a line here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"   // p_fclose: readers may open the stream's cookies
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"

namespace registered_kinds_test {

class AllKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvcl_kinds(), 1); }
};
::testing::Environment *const all_kinds = ::testing::AddGlobalTestEnvironment(new AllKinds);

// The errors raised (warnings of the old interface left out).
std::string raised_texts()
{
    std::string all;
    for (const qv_test::RaisedError &e : qv_test::ErrorRecorder::raised())
        if (e.code == QV_ERR_ERROR)
            all += e.text;
    return all;
}

// ---------------------------------------------------------------- fso kinds

struct Word {
    const char *text;
    uint32_t type;
};
// Shared prefixes, a word inside another and several final types.
const Word kWords[] = {{"a", 1}, {"ab", 2}, {"abc", 1}, {"b", 3}, {"bca", 1}, {"cab", 2}};
const Word kOneWord = {"abc", 1};   // the string kinds' final type is 1

fso *acceptor_of(const Word *words, size_t n)
{
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    for (size_t i = 0; i < n; i++)
        add_path_tree_atl13(a, 0, words[i].text, words[i].type);
    return at_l13_to_fsobject(a);
}

// A tree of pairs: input bytes, output numbers, each path ending in a final state.
fso *transducer_source()
{
    struct Cell {
        uint32_t from, input, output, to;
    };
    static const Cell cells[] = {{0, 'a', 10, 1}, {0, 'b', 11, 2}, {1, 'b', 12, 3}, {1, 'c', 13, 4}, {2, 'a', 14, 5}};
    static const uint32_t types[] = {0, 1, 0, 2, 1, 3};
    tr_l143 *tr = init_tr_l143(8);
    for (uint32_t type : types)
        set_type_tr_l143(tr, add_state_tr_l143(tr), type);
    for (const Cell &c : cells)
        add_tr_trl143_ordered(tr, c.from, c.input, c.output, c.to);
    return tr_l143_to_fsobject(tr);
}

fso *source_for(fso_source made_from)
{
    switch (made_from) {
    case fso_source::acceptor:
        return acceptor_of(kWords, std::size(kWords));
    case fso_source::transducer:
        return transducer_source();
    case fso_source::one_word:
        return acceptor_of(&kOneWord, 1);
    case fso_source::none:
        break;
    }
    return nullptr;
}

// A path as its letters, band by band, then its final type.
template <typename Letter> std::string path_text(uint32_t length, uint32_t bands, uint32_t type, Letter letter)
{
    std::string text;
    for (uint32_t i = 0; i < length; i++)
        for (uint32_t b = 0; b < bands; b++)
            text += std::to_string(letter(i, b)) + (b + 1 < bands ? ":" : " ");
    return text + "=> " + std::to_string(type);
}

// The accepted paths, sorted, through the X slots; for a kind that leaves the old handle
// interface to the shell, through the handles too, which must agree. Kinds with old slots
// of their own are left to them: several refuse them on purpose. Letters are compared as
// numbers: a written automaton may carry another alphabet over the same numbers.
std::vector<std::string> language(fso *f)
{
    const uint32_t bands = f->slots.spaceDim(f);
    std::vector<std::string> by_x;
    npath *p = init_npath_fso(f, 8);
    for (uint32_t type = first_npath_fso(p, f, 0); type != QV_NONE; type = next_npath_fso(p, f))
        by_x.push_back(path_text(p->length, bands, type, [&](uint32_t i, uint32_t b) { return letter_npath_fso(p, f, i, b); }));
    rm_npath_fso(p);
    std::sort(by_x.begin(), by_x.end());
    if (f->slots.firstTrans == nullptr) {
        std::vector<std::string> by_handles;
        path_fso *path = init_path_fso(8);
        for (uint32_t type = first_path_fso(path, f, 0); type != QV_NONE; type = next_path_fso(path, f))
            by_handles.push_back(path_text(path->length, bands, type, [&](uint32_t i, uint32_t b) {
                return label_fsobject(f, path->transitions[i], b);
            }));
        free_path_fso(&path);
        std::sort(by_handles.begin(), by_handles.end());
        EXPECT_EQ(by_handles, by_x) << "the old interface walks another language";
    }
    return by_x;
}

void expect_same_automaton(fso *want, fso *got, uint32_t tag, const char *step)
{
    SCOPED_TRACE(step);
    ASSERT_NE(got, nullptr) << raised_texts();
    EXPECT_EQ(got->type, tag);
    EXPECT_EQ(got->slots.spaceDim(got), want->slots.spaceDim(want));
    EXPECT_EQ(language(got), language(want));
}

TEST(RegisteredFsoKinds, EveryKindIsMadeComparedWrittenReadAndMapped)
{
    ASSERT_FALSE(fso_kinds().empty());
    for (const fso_kind &kind : fso_kinds()) {
        SCOPED_TRACE(kind.name);
        qv_test::ErrorRecorder errors;
        if (kind.facts.build == nullptr) {
            // Lazy kinds are made by the algorithms that walk other automata; a kind without
            // the cursor interface cannot be walked by this body and has tests of its own.
            fso *empty = kind.reader != nullptr ? kind.reader() : nullptr;
            const bool walkable = empty != nullptr && empty->slots.getTransX != nullptr;
            if (empty != nullptr)
                free_fso_record(empty);
            EXPECT_TRUE(kind.facts.lazy || !walkable) << "a kind no test can make";
            continue;
        }
        fso *source = source_for(kind.facts.made_from);
        ASSERT_NE(source, nullptr);
        fso *f = kind.facts.build(source);
        expect_same_automaton(source, f, kind.tag, "made from its source");
        if (f == nullptr) {
            rm_fsobject(source);
            continue;
        }

        // Converted back into the source's kind through the slots alone.
        fso *back = source->slots.init_new_fso(source);
        cp_fso(back, f);
        expect_same_automaton(source, back, source->type, "copied into its source's kind");
        rm_fsobject(back);

        // Every kind the shell can free a record of alone: a record that took no use of its
        // own gives back the one it is handed, and the automaton stays.
        EXPECT_NE(kind.facts.give_back, nullptr) << "free_fso_surface cannot release a record of the kind";
        if (kind.facts.give_back != nullptr) {
            fso *borrowed = wrap_fsobject_record(f->surface, f->type, f->slots, f->nb_states, f->nb_transitions,
                                                 nullptr);
            free_fso_surface(&borrowed);
            EXPECT_EQ(borrowed, nullptr) << "the record alone was not released";
            expect_same_automaton(source, f, kind.tag, "after a borrowed record went");
        }

        if (kind.relocator != nullptr) {
            const uint64_t size = mem_fsobject(f);
            ASSERT_GT(size, 0u) << "a kind with a relocator has no image";
            std::vector<uint64_t> built(amem_size(size) / 8);
            ASSERT_EQ(serialize_fsobject(f, built.data()), size);
            // Mapped read-only elsewhere: the relocator may not write into the image.
            qv_test::ReadOnlyMapping mapped(built.data(), size);
            ASSERT_NE(mapped.address, nullptr);
            const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
            fso *image = offset_pointers_fsobject(mapped.address, &extent);
            expect_same_automaton(source, image, kind.tag, "image mapped elsewhere");
            rm_fsobject(image);
        }

        if (f->slots.write != nullptr) {
            const std::string bytes = qv_test::bytes_written_by([f](FILE *file) { return write_fso_stream(file, f) == 1; });
            FILE *in = qv_test::stream_of(bytes);
            fso *read = read_fsobject(in);
            p_fclose(in);
            expect_same_automaton(source, read, kind.tag, "written and read back");
            rm_fsobject(read);
        }

        rm_fsobject(f);
        rm_fsobject(source);
        EXPECT_EQ(raised_texts(), "");
    }
}

// ---------------------------------------------------------------- code kinds

const int32_t kValues[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 1, 200, 2, 1, 255};

// The values coded one after another, signed where the kind codes signed numbers.
bit_vector *encoded(code_o *code)
{
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (int32_t v : kValues)
        position += code->slots.l_encode_bv != nullptr ? code->slots.l_encode_bv(code, bv, position, v)
                                                       : code->slots.ul_encode_bv(code, bv, position, static_cast<uint32_t>(v));
    return bv;
}

void expect_decodes(code_o *code, const bit_vector *bv, uint32_t tag, const char *step)
{
    SCOPED_TRACE(step);
    ASSERT_NE(code, nullptr) << raised_texts();
    EXPECT_EQ(code->kind, tag);
    uint32_t position = 0;
    std::vector<int32_t> back;
    for (size_t i = 0; i < std::size(kValues); i++) {
        uint32_t bits = 0;
        back.push_back(code->slots.l_decode_bv != nullptr
                           ? code->slots.l_decode_bv(code, bv, position, &bits)
                           : static_cast<int32_t>(code->slots.ul_decode_bv(code, bv, position, &bits)));
        ASSERT_GT(bits, 0u) << "a value took no bits";
        position += bits;
    }
    EXPECT_EQ(back, std::vector<int32_t>(std::begin(kValues), std::end(kValues)));
}

TEST(RegisteredCodeKinds, EveryKindIsBuiltWrittenReadAndMapped)
{
    ASSERT_FALSE(code_o_kinds().empty());
    for (const code_o_kind &kind : code_o_kinds()) {
        SCOPED_TRACE(kind.name);
        qv_test::ErrorRecorder errors;
        ASSERT_NE(kind.facts.build, nullptr) << "a kind no test can make";
        code_o *code = kind.facts.build(std::span<const int32_t>(kValues));
        ASSERT_NE(code, nullptr) << raised_texts();
        bit_vector *bv = encoded(code);
        expect_decodes(code, bv, kind.tag, "built");

        if (kind.reader != nullptr) {
            const std::string bytes = qv_test::bytes_written_by([code](FILE *file) { return code->slots.write(file, code) == 1; });
            FILE *in = qv_test::stream_of(bytes);
            code_o *read = read_code_o(in);
            fclose(in);
            expect_decodes(read, bv, kind.tag, "written and read back");
            if (read != nullptr)
                rm_code_o(read, 0);
        }

        if (kind.relocator != nullptr) {
            // The image's size is what serialize reports; learn it in a roomy buffer first.
            std::vector<uint64_t> scratch(1 << 13);
            const uint64_t size = serialize_code_o(scratch.data(), code);
            ASSERT_GT(size, 0u);
            ASSERT_LE(size, scratch.size() * 8);
            std::vector<uint64_t> built(amem_size(size) / 8);
            ASSERT_EQ(serialize_code_o(built.data(), code), size);
            qv_test::ReadOnlyMapping mapped(built.data(), size);
            ASSERT_NE(mapped.address, nullptr);
            const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
            code_o *image = offset_pointers_code_o(reinterpret_cast<const code_o *>(mapped.address), &extent);
            expect_decodes(image, bv, kind.tag, "image mapped elsewhere");
            if (image != nullptr)
                rm_code_o(image, 0);
        }
        free_bit_vector(bv);
        rm_code_o(code, 0);
        EXPECT_EQ(raised_texts(), "");
    }
}

// Inside another record's image (a Huffman-coded automaton's codes) every kind lays its
// nested image through its row, and it relocates mapped read-only at another address.
TEST(RegisteredCodeKinds, EveryKindsNestedImageRelocatesElsewhere)
{
    for (const code_o_kind &kind : code_o_kinds()) {
        SCOPED_TRACE(kind.name);
        qv_test::ErrorRecorder errors;
        ASSERT_NE(kind.facts.relocate_nested, nullptr) << "a kind whose code cannot sit in an automaton image";
        code_o *code = kind.facts.build(std::span<const int32_t>(kValues));
        ASSERT_NE(code, nullptr) << raised_texts();
        bit_vector *bv = encoded(code);
        const uint64_t size = mem_nested_code_o(code);
        ASSERT_GT(size, CODE_O_IMAGE_RECORD_BYTES) << raised_texts();
        EXPECT_EQ(size % 8, 0u);
        std::vector<uint64_t> built(size / 8, ~uint64_t{0});   // laid over anything
        ASSERT_EQ(serialize_nested_code_o(built.data(), code), size);
        qv_test::ReadOnlyMapping mapped(built.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
        std::fill(built.begin(), built.end(), 0);   // nothing may still point there
        code_o *image = relocate_nested_code_o(reinterpret_cast<const code_o *>(mapped.address), &extent, nullptr);
        expect_decodes(image, bv, kind.tag, "nested image mapped elsewhere");
        if (image != nullptr) {
            EXPECT_EQ(image->count, 1u);   // the enclosing record's use
            rm_code_o(image, 0);
        }
        free_bit_vector(bv);
        rm_code_o(code, 0);
        EXPECT_EQ(raised_texts(), "");
    }
}

// A tag no registered kind carries is refused, laid or relocated, with one error and no crash.
TEST(RegisteredCodeKinds, AnUnregisteredKindHasNoNestedImage)
{
    constexpr uint32_t kNoKindTag = 4242;
    ASSERT_EQ(find_code_o_kind(kNoKindTag), nullptr);
    qv_test::ErrorRecorder errors;
    code_o *stray = init_code_o();
    ASSERT_NE(stray, nullptr);
    stray->kind = kNoKindTag;
    std::vector<uint64_t> room(64);
    EXPECT_EQ(mem_nested_code_o(stray), 0u);
    EXPECT_EQ(serialize_nested_code_o(room.data(), stray), 0u);
    free_code_o_surface(stray);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
    for (const qv_test::RaisedError &e : qv_test::ErrorRecorder::raised())
        EXPECT_EQ(e.text, "Code kind 4242 has no nested memory image.");

    // A registered kind's image whose tag was changed to the stray one.
    code_o *code = code_o_kinds()[0].facts.build(std::span<const int32_t>(kValues));
    ASSERT_NE(code, nullptr);
    const uint64_t size = mem_nested_code_o(code);
    std::vector<uint64_t> built(size / 8);
    ASSERT_EQ(serialize_nested_code_o(built.data(), code), size);
    memcpy(reinterpret_cast<char *>(built.data()) + offsetof(code_o, kind), &kNoKindTag, sizeof kNoKindTag);
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
    qv_test::ErrorRecorder::raised().clear();
    EXPECT_EQ(relocate_nested_code_o(reinterpret_cast<const code_o *>(mapped.address), &extent, nullptr), nullptr);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "memory image: corrupt image\n");
    rm_code_o(code, 0);
}

// ---------------------------------------------------------------- tokenizer kinds

const char kText[] = "Mr. Smith met 42 friends in New York, then the big apple (again).";

// Every token of the text as "start-end:text:type", the text lower-cased: a phrase matcher
// lower-cases its words once wrapped, and its file form keeps their case.
std::vector<std::string> tokens(tokenizer_o *tk)
{
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return out;
    for (token *k = first_token_tokenizer_o(tk, t, kText); k != nullptr && out.size() < 200;
         k = next_token_tokenizer_o(tk, t, kText))
    {
        std::string text = k->text != nullptr ? get_buff_d_string(k->text) : "";
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + text + ":" + std::to_string(k->type));
    }
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

void expect_same_tokens(const std::vector<std::string> &want, tokenizer_o *got, uint32_t tag, const char *step)
{
    SCOPED_TRACE(step);
    ASSERT_NE(got, nullptr) << raised_texts();
    EXPECT_EQ(got->kind, tag);
    EXPECT_EQ(tokens(got), want);
}

TEST(RegisteredTokenizerKinds, EveryKindIsMadeWrittenReadAndMapped)
{
    ASSERT_FALSE(tokenizer_o_kinds().empty());
    for (const tokenizer_o_kind &kind : tokenizer_o_kinds()) {
        SCOPED_TRACE(kind.name);
        qv_test::ErrorRecorder errors;
        qv_test::ScratchDir dir;
        ASSERT_NE(kind.facts.build, nullptr) << "a kind no test can make";
        tokenizer_o *tk = kind.facts.build(dir.at("").c_str());
        ASSERT_NE(tk, nullptr) << raised_texts();
        const std::vector<std::string> want = tokens(tk);
        EXPECT_FALSE(want.empty()) << "the sample cuts nothing";
        expect_same_tokens(want, tk, kind.tag, "made");

        if (kind.reader != nullptr) {
            const std::string bytes =
                qv_test::bytes_written_by([tk](FILE *file) { return write_tokenizer_o(tk, file) == 1; });
            FILE *in = qv_test::stream_of(bytes);
            tokenizer_o *read = universal_read_tokenizer_o(in);
            p_fclose(in);
            expect_same_tokens(want, read, kind.tag, "written and read back");
            rm_tokenizer_o(read, 0);
        }

        if (kind.relocator != nullptr) {
            const uint64_t size = mem_tokenizer_o(tk);
            ASSERT_GT(size, 0u) << "a kind with a relocator has no image";
            std::vector<uint64_t> built(amem_size(size) / 8);
            ASSERT_EQ(serialize_tokenizer_o(built.data(), tk), size);
            qv_test::ReadOnlyMapping mapped(built.data(), size);
            ASSERT_NE(mapped.address, nullptr);
            const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
            tokenizer_o *image = offset_pointers_tokenizer_o(mapped.address, &extent);
            expect_same_tokens(want, image, kind.tag, "image mapped elsewhere");
            // A record over an image owns only what relocation made.
            if (image != nullptr && image->slots.rm_client_shmem != nullptr)
                image->slots.rm_client_shmem(image);
        }
        rm_tokenizer_o(tk, 0);
        EXPECT_EQ(raised_texts(), "");
    }
}

}  // namespace registered_kinds_test
