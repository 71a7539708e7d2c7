// Query normalisers from outside bytes: the record read, a few questions normalised with it
// and, when it reads, written and read again. Seeds: the writer's records with and without
// their components, one cut short and one with a wrong version.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvtkzo/case.h"
#include "qvcl/case_semantic_ext.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/qvtkzo_kinds.h"

using qv_fuzz::bytes_written;

namespace {

constexpr char kConcepts[] = "[NOISE] what is\n[CITY] new york\n[COMPANY] acme\n";

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
}

// A UTF-8 folder through a Latin-1 table over the small complete map; null when it cannot be made.
case_semantic_ext *latin_folder()
{
    const char text[] = "CASE_STANDARD\nAa \xC9\xE9\nNn\nWw\n\n";
    FILE *in = fmemopen(const_cast<char *>(text), sizeof text - 1, "r");
    case_semantic *cs = in != nullptr ? read_from_txt_file_case_semantic(in) : nullptr;
    if (in != nullptr)
        fclose(in);
    chmap *map = qv_test::small_chmap();
    case_semantic_ext *folder = map != nullptr && cs != nullptr
                                    ? build_case_semantic_ext(cs, map, QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8)
                                    : nullptr;
    if (folder == nullptr) {
        rm_chmap(map, 0);
        rm_case_semantic(cs, 0);
    }
    return folder;
}

void release(query_normalizer *n, int32_t owner) { free_query_normalizer(n, owner); }

std::string record_of(const query_normalizer *n)
{
    return bytes_written([n](FILE *f) {
        set_binary_mode_file_cookies(f);
        return write_query_normalizer(f, n) == 1;
    });
}

}  // namespace

QV_FUZZ_TARGET(query_normalizer)
{
    register_kinds();
    qv_fuzz::MemFile in(data, size);
    query_normalizer *n = read_query_normalizer(in.get());
    if (n == nullptr)
        return 0;
    query_normalizer_engine *engine = init_query_normalizer_engine(n->extractor);
    query_normalizer_result *r = init_query_normalizer_result();
    if (engine != nullptr && r != nullptr)
        for (const char *q : {"What is ACME in New York?\r\n", "", "cities, went; \xC3\x89T\xC3\x89 !"})
            if (normalize_query_normalizer(r, n, engine, q) == 1 && get_nb_elements_query_normalizer_result(r) < 0)
                __builtin_trap();
    free_query_normalizer_result(r);
    free_query_normalizer_engine(engine);
    const std::string again = record_of(n);
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_query_normalizer, release);
    free_query_normalizer(n, 0);
    return 0;
}

QV_FUZZ_SEEDS(query_normalizer)
{
    register_kinds();
    query_normalizer *n = init_query_normalizer();
    if (n == nullptr)
        return;
    sink.add(record_of(n));
    concepts *extractor = concepts_word_list::make_extractor(kConcepts, sizeof kConcepts - 1);
    mdic *md = mdic_test::make_mdic({{"cities", 1}, {"went", 2}}, mdic_test::code_file({"3y:N", "4go:V"}));
    load_query_normalizer_from_components(n, extractor, md);
    rm_concepts(extractor, 0);   // the normaliser holds its own use
    const std::string record = record_of(n);
    sink.add(record);
    sink.add(record.substr(0, record.size() / 2));
    std::string wrong_version = record;
    if (wrong_version.size() > 4)
        wrong_version[4] = 3;
    sink.add(wrong_version);
    if (case_semantic_ext *folder = latin_folder()) {
        set_case_folder_query_normalizer(n, folder);
        if (folder->count > 1)
            rm_case_semantic_ext(folder, 0);   // the normaliser holds its own use
        const std::string with_folder = record_of(n);
        sink.add(with_folder);
        sink.add(with_folder.substr(0, record.size() + 12));   // cut inside the folder's head
    }
    free_query_normalizer(n, 0);
}
