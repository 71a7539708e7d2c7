// The term matcher record read from outside bytes. Seeds come from the writer in every dated
// version over a matcher built with a member of every kind; whatever the reader accepts must
// write itself back into bytes it reads again. The entry file a rule set's terms become is
// outside text too: any file of lines builds a matcher, or none, that writes and reads back.
#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "qvtest/qv_quiet_progress.h"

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

// A matcher of the entry lines text, built in a private directory removed afterwards.
mcat_matcher *built_from(const char *text, int alternate, const char *wildcard)
{
    d_string *dir = init_d_string(64);
    if (dir == nullptr)
        return nullptr;
    const qv_test::QuietProgress quiet;
    mcat_matcher *m = nullptr;
    const std::string root = qv_tempdir(dir) != nullptr ? get_buff_d_string(dir) : "";
    const std::string entries = root + "/entries", concepts = root + "/concepts";
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (!root.empty() && tk != nullptr && write_text(entries, text) && write_text(concepts, "[Person] John\n")) {
        uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concept_entries = 0;
        dl_tab *starts = init_dl_tab(4), *actions = init_dl_tab(4);
        mcat_action_counters counters{&next_set, starts, &next_position, actions};
        mcat_matcher_build_options o;
        o.tokenizer = tk;
        o.concepts_path = concepts.c_str();
        o.alternate_spellings = alternate;
        o.wildcard = wildcard;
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

// A matcher over every entry class, built in a private directory removed afterwards.
mcat_matcher *sample()
{
    return built_from("plain,1\nCase_C,2\nwild*,3\n[Person],4\nWild*_C,5\nq?est,8\nQ?est_C,9\n"
                      "QVNUMGT10,10\nlit  eral_L,11\n",
                      0, nullptr);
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
        qv_fuzz::reread_or_trap(again, read_mcat_matcher, rm_mcat_matcher);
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

// The first byte: the alternate-spellings option (bit 0) and a two-character marker (bit 1,
// "%%"); the rest the entry lines.
QV_FUZZ_TARGET(mcat_matcher_entries)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    mcat_matcher *m = built_from(text.c_str(), data[0] & 1, (data[0] & 2) != 0 ? "%%" : nullptr);
    if (m == nullptr)
        return 0;
    const std::string bytes = bytes_written([&](FILE *f) { return write_mcat_matcher(f, m) == 1; });
    MemFile back(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    mcat_matcher *copy = read_mcat_matcher(back.get());
    if (bytes.empty() || copy == nullptr)
        __builtin_trap();   // a built matcher always writes itself in a form the reader takes
    rm_mcat_matcher(copy, 0);
    rm_mcat_matcher(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_matcher_entries)
{
    for (const char *seed : {"\0apple_C,12\nappl*,7\na?ple,7\na?p*,7\n*a?,7\nc?t_C,7\nnew  york_L,5\n",
                             "\0FIELDEXIST,4\nFIELDNOTEXIST,4\nQVNUMGT10.5,3\n[Person],9\n\nabc\n",
                             "\1apple,12\napple_C,12\nca?,9\nca?,12\nc?t,7\n", "\2ab%%,1\n%%cd_C,2\na?%%,3\n"})
        sink.add(std::string(1, seed[0]) + (seed + 1));   // the flags byte may be 0
}
