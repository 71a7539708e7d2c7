// Starting a categoriser of 10^4 categories: the time to map its memory image read-only and
// relocate it (then give it back), beside load_mcatobj of the same categoriser from its file
// (then rm_mcatobj). Each category has a name, an id, its rule text and expansion and a
// description; its rule is the OR of two synthetic words, matched by one term matcher. Before
// timing, the mapped and the loaded categorisers must name the same categories and report the
// same categories for a few documents. The files lie in a private temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mcat_bench_matcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_mmap.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatobj/mcatobj_image.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

constexpr uint32_t kCategories = 10000;

std::string word(uint32_t i) { return "w" + std::to_string(i); }
std::string name(uint32_t i) { return "category" + std::to_string(i); }

// Category i's rule: the OR of words i and i + 1 (mod N), so every word is in two rules.
mcatrules *synthetic_rules()
{
    // Rule 5 becomes (OR,"w5","w6"), and the last one wraps round to (OR,"w9999","w0").
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < kCategories; i++)
        lines.push_back("(OR,\"" + word(i) + "\",\"" + word((i + 1) % kCategories) + "\")");
    test_rule_lines parsed(lines);
    if (!parsed.error.empty())
        return nullptr;
    // The matcher gets one line per operand, the word and the term id the parsed rule uses for it.
    // So w6 is listed twice, for operand 1 of rule 5 and operand 0 of rule 6.
    std::string entries;
    for (uint32_t i = 0; i < kCategories; i++)
        for (uint32_t k = 0; k < 2; k++)
            entries += word((i + k) % kCategories) + "," + std::to_string(parsed.term(i, k)) + "\n";
    // The parsed set passes to the caller, and parsed gets an empty one in its place, so the set
    // returned no longer hangs on parsed, which ends with this function.
    mcatrules *r = parsed.rules;
    parsed.rules = init_mcatrules();
    if (!qv_bench::attach_text_bench_mcat_matcher(r, entries)) {
        // At this point nothing else holds the set, so a failed attach has to release it here.
        rm_mcatrules(r, 0);
        return nullptr;
    }
    return r;
}

// Returns a categoriser that the caller releases with rm_mcatobj, or null when its rules could not
// be built.
mcatobj *synthetic_categoriser()
{
    mcatobj *obj = init_mcatobj();
    obj->rules = synthetic_rules();
    if (obj->rules == nullptr) {
        rm_mcatobj(obj, 0);
        return nullptr;
    }
    obj->nb_categories = obj->nb_rules = kCategories;
    obj->category_ids = static_cast<int32_t *>(qv_alloc0(kCategories * sizeof(int32_t)));
    obj->name_offsets = static_cast<uint32_t *>(qv_alloc0(kCategories * sizeof(uint32_t)));
    obj->rule_to_category = static_cast<uint32_t *>(qv_alloc0(kCategories * sizeof(uint32_t)));
    // All names lie in one buffer, each ended by a zero byte, and name_offsets says where each
    // starts: category0 at 0, category1 at 10, category10 at 100.
    std::string names;
    hash_string *index = init_hash_string(2 * kCategories, 0);
    obj->has_rule_texts = 1;
    obj->rule_texts = init_d_strings(kCategories);
    obj->rule_expansions = init_d_strings(kCategories);
    d_strings *descriptions = init_d_strings(kCategories);
    for (uint32_t i = 0; i < kCategories; i++) {
        obj->category_ids[i] = static_cast<int32_t>(1000 + i);
        // Taken before the name is appended, so it is the position of the name's first byte.
        obj->name_offsets[i] = static_cast<uint32_t>(names.size());
        obj->rule_to_category[i] = i;
        names += name(i);
        names += '\0';
        add_elt_hash_string(index, name(i).c_str(), i);
        // For i = 1 this is "w1,w2", which gives the rule text "1:category1:w1,w2", the expansion
        // "w1,w2" and the description "the category of w1,w2".
        const std::string terms = word(i) + "," + word((i + 1) % kCategories);
        set_at_d_strings(obj->rule_texts, i, (std::to_string(i) + ":" + name(i) + ":" + terms).c_str());
        set_at_d_strings(obj->rule_expansions, i, terms.c_str());
        set_at_d_strings(descriptions, i, ("the category of " + terms).c_str());
    }
    obj->names_length = static_cast<uint32_t>(names.size());
    obj->names = static_cast<char *>(qv_alloc0(names.size()));
    // copy() adds no terminator, and none is needed: names already holds a zero byte after each
    // name, the last one included.
    names.copy(obj->names, names.size());
    // The index and the descriptions are filled in their growable forms, then converted to the
    // static forms the categoriser holds; the growable ones are released below.
    obj->name_index = hash_string_to_static_hash_string(index);
    obj->description = d_strings_to_static_d_strings(kCategories, descriptions);
    rm_hash_string(index, 0);
    rm_d_strings(descriptions, 0);
    return obj;
}

// The categories reported for each document, in one comparable text.
std::string categories_found(const mcatobj *obj)
{
    init_mcat();
    mcat_engine *engine = init_mcat_engine();
    mcatrules_context *options = init_mcatrules_context();
    mcat_result *result = init_mcat_result();
    mcat_input *input = init_mcat_input();
    std::string out;
    // By the OR rules, w1 belongs to categories 0 and 1 and w5000 to 4999 and 5000. The second
    // text has no rule word. The third covers the wrap-around, as w9999 and w0 share category
    // 9999, and a repeated word.
    for (const char *text : {"w1 and w5000", "nothing here", "w9999 w0 w42 w42"}) {
        set_type_mcat_input(input, "txt");
        set_string_mcat_input(input, text);
        match_mcatrules_2(result, input, obj->rules, options, engine, nullptr, 0, nullptr, nullptr);
        // The bar is written even for a document without categories, so a category found in the
        // wrong document changes the text. The order of the results counts too.
        out += "|";
        for (int32_t i = 0; i < get_nb_rules_mcat_result(result); i++)
            out += std::string(" ") + (obj->names + obj->name_offsets[obj->rule_to_category[get_internal_id_mcat_result(result, i)]]);
    }
    rm_mcat_input(input, 0);
    rm_mcat_result(result, 0);
    rm_mcatrules_context(options, 0);
    rm_mcat_engine(engine, 0);
    free_mcat();
    return out;
}

// Gives "1000category0;1001category1;" and so on. A name is followed by a semicolon here and never
// by a space, which check() relies on.
std::string all_names(const mcatobj *obj)
{
    std::string out;
    for (uint32_t i = 0; i < obj->nb_categories; i++)
        out += std::to_string(obj->category_ids[i]) + (obj->names + obj->name_offsets[i]) + ";";
    return out;
}

// The two files of the categoriser, made once and checked: "" in error when all went well.
struct files {
    d_string *dir = init_d_string(64);
    std::string root, file, image, error;
    uint64_t file_bytes = 0, image_bytes = 0;

    files()
    {
        // An empty root means that no temporary folder could be made; the categoriser is then not
        // built and error is set.
        root = qv_tempdir(dir) != nullptr ? get_buff_d_string(dir) : "";
        file = root + "/categoriser.mcatobj";
        image = root + "/categoriser.image";
        mcatobj *obj = root.empty() ? nullptr : synthetic_categoriser();
        if (obj == nullptr) {
            error = "the categoriser could not be built";
            return;
        }
        FILE *out = fopen(image.c_str(), "w+b");
        image_bytes = out != nullptr ? serialize_to_file_mcatobj(out, obj) : 0;
        if (out != nullptr)
            fclose(out);
        // Success is a return of 1 for the categoriser file and a byte count other than 0 for the
        // image.
        if (save_mcatobj(file.c_str(), obj) != 1 || image_bytes == 0)
            error = "the categoriser could not be written";
        // The expected text comes from the categoriser in memory, before it is released, so both
        // files are compared with the object they were written from.
        const std::string want = all_names(obj) + categories_found(obj);
        rm_mcatobj(obj, 0);
        if (error.empty())
            check(want);
    }
    ~files()
    {
        remove(file.c_str());
        remove(image.c_str());
        if (!root.empty())
            qv_remove_tempdir(root.c_str());
        free_d_string(dir);
    }

    // Compares the loaded and the mapped categoriser with want, then looks for "category1 " with
    // its space. Only the match results can hold that, so the test shows that the documents
    // matched something and that two empty results did not pass as equal.
    void check(const std::string &want)
    {
        mcatobj *loaded = load_mcatobj(file.c_str());
        uint64_t length = 0;
        void *map = get_mmap_file(image.c_str(), &length);
        const image_extent extent = image_extent_of(map, length, 0, image.c_str());
        mcatobj *mapped = map != nullptr ? offset_pointers_mcatobj(static_cast<const mcatobj *>(map), &extent) : nullptr;
        if (loaded == nullptr || mapped == nullptr)
            error = "the categoriser could not be loaded or mapped";
        else if (all_names(loaded) + categories_found(loaded) != want ||
                 all_names(mapped) + categories_found(mapped) != want)
            error = "the mapped or loaded categoriser reports other categories";
        else if (want.find("category1 ") == std::string::npos)
            error = "the documents match no category";
        // The size of the file is its position after a seek to the end. It serves only the "bytes"
        // counter.
        FILE *f = fopen(file.c_str(), "rb");
        if (f != nullptr && fseek(f, 0, SEEK_END) == 0)
            file_bytes = static_cast<uint64_t>(ftell(f));
        if (f != nullptr)
            fclose(f);
        // The relocated categoriser is released before its image is unmapped, as it was made from
        // that mapping.
        rm_offset_mcatobj(mapped);
        if (map != nullptr)
            qv_munmap(map, length);
        rm_mcatobj(loaded, 0);
    }
};

// The first benchmark to run builds and checks the files, and the other reuses them. They are
// removed when the static object is destroyed at program exit.
const files &the_files()
{
    static const files made;
    return made;
}

void BM_map_mcatobj_image(benchmark::State &state)
{
    // Called before the timed loop, so that building, writing and checking the files is not
    // measured.
    const files &f = the_files();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    // Each pass covers the whole cycle of mapping, relocating, releasing and unmapping, so no
    // mapping is left over for the next pass.
    for (auto _ : state) {
        uint64_t length = 0;
        void *map = get_mmap_file(f.image.c_str(), &length);
        const image_extent extent = image_extent_of(map, length, 0, f.image.c_str());
        mcatobj *obj = offset_pointers_mcatobj(static_cast<const mcatobj *>(map), &extent);
        benchmark::DoNotOptimize(obj);
        rm_offset_mcatobj(obj);
        qv_munmap(map, length);
    }
    state.counters["bytes"] = static_cast<double>(f.image_bytes);
}

void BM_load_mcatobj(benchmark::State &state)
{
    const files &f = the_files();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        mcatobj *obj = load_mcatobj(f.file.c_str());
        benchmark::DoNotOptimize(obj);
        rm_mcatobj(obj, 0);
    }
    state.counters["bytes"] = static_cast<double>(f.file_bytes);
}

}  // namespace

// The two benchmarks report in different units, microseconds here and milliseconds for the load,
// so convert before comparing them.
BENCHMARK(BM_map_mcatobj_image)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_mcatobj)->Unit(benchmark::kMillisecond);
