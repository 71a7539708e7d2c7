// The term matcher record read from outside bytes. Seeds come from the writer in every dated
// version over a matcher built with a member of every kind; whatever the reader accepts must
// write itself back into bytes it reads again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

bool write_text(const std::string &path, const char *text)
{
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    const bool ok = fputs(text, f) >= 0;
    return fclose(f) == 0 && ok;
}

// A matcher over every entry class, built in a private directory removed afterwards.
mcat_matcher *sample()
{
    d_string *dir = init_d_string(64);
    if (dir == nullptr)
        return nullptr;
    mcat_matcher *m = nullptr;
    const std::string root = qv_tempdir(dir) != nullptr ? get_buff_d_string(dir) : "";
    const std::string entries = root + "/entries", concepts = root + "/concepts";
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (!root.empty() && tk != nullptr &&
        write_text(entries, "plain,1\nCase_C,2\nwild*,3\n[Person],4\nWild*_C,5\nq?est,8\nQ?est_C,9\n"
                            "QVNUMGT10,10\nlit  eral_L,11\n") &&
        write_text(concepts, "[Person] John\n")) {
        uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concept_entries = 0;
        dl_tab *starts = init_dl_tab(4), *actions = init_dl_tab(4);
        mcat_action_counters counters{&next_set, starts, &next_position, actions};
        mcat_matcher_build_options o;
        o.tokenizer = tk;
        o.concepts_path = concepts.c_str();
        if (starts != nullptr && actions != nullptr)
            m = build_mcat_matcher(entries.c_str(), &counters, &exists, &not_exists, &concept_entries, o);
        free_dl_tab(starts);
        free_dl_tab(actions);
    }
    if (tk != nullptr && m == nullptr)
        rm_tokenizer_o(tk, 0);
    if (!root.empty())
        qv_remove_tempdir(root.c_str());
    free_d_string(dir);
    return m;
}

}  // namespace

QV_FUZZ_TARGET(mcat_matcher)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    mcat_matcher *m = read_mcat_matcher(in.get());
    if (m == nullptr)
        return 0;
    // Oldest records have no tokenizer and are refused by the writer: nothing more to check.
    const std::string again = bytes_written([&](FILE *f) { return write_mcat_matcher(f, m) == 1; });
    if (!again.empty()) {
        MemFile back(reinterpret_cast<const uint8_t *>(again.data()), again.size());
        mcat_matcher *copy = read_mcat_matcher(back.get());
        if (copy == nullptr)
            __builtin_trap();   // what the writer gives, the reader takes
        rm_mcat_matcher(copy, 0);
    }
    rm_mcat_matcher(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_matcher)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    const int32_t previous = get_qv_write_time_stamp();
    mcat_matcher *m = sample();
    for (int32_t date : {0, 20040220, 20030107, 20030106})
        if (m != nullptr) {
            set_qv_write_time_stamp(date);
            sink.add(bytes_written([&](FILE *f) { return write_mcat_matcher(f, m) == 1; }));
            sink.add(bytes_written([&](FILE *f) { return write_mcat_matcher_ignore_concepts(f, m) == 1; }));
        }
    rm_mcat_matcher(m, 0);
    set_qv_write_time_stamp(previous);
}
