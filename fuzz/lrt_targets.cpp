// Result files from outside bytes: the bytes are loaded as an .lrt file, every entry is read
// through the line table, rendered, read again and rendered identically, the by-name lists
// must cover every entry once, and a save over the file must give back the same entries.
// Seeds: the writer's file of entries of every type, and hand-made lines with escapes, bad
// positions, CRLF, blank lines and interleaved documents.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lrt/lrt.h"

namespace {

std::string bytes_of(const char *path)
{
    std::string out;
    if (FILE *f = fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        fclose(f);
    }
    return out;
}

// Every entry's rendered line ("" for a rejected one); traps when a render does not read back.
std::vector<std::string> rendered_entries(lrt_file *file, lrt_file_entry *entry, lrt_file_entry *again)
{
    std::vector<std::string> out;
    const uint32_t count = get_number_of_entries_lrt_file(file);
    for (uint32_t n = 0; n < count; n++) {
        if (get_entry_lrt_file(file, n, entry) != 1)
            __builtin_trap();   // nothing is removed here
        if (get_raw_lrt_file_entry(entry) == nullptr) {
            out.push_back("");
            continue;
        }
        const std::string line = entry->line;   // whole, NUL bytes included
        out.push_back(line);
        // A text ending the line with CR loses it to the line-end stripping; anything else
        // must read back to the same line.
        if (line.back() == '\r')
            continue;
        if (parse_lrt_file_entry_view(again, line) != 1 || get_raw_lrt_file_entry(again) == nullptr ||
            line != again->line)
            __builtin_trap();
    }
    return out;
}

void check_groups(lrt_file *file)
{
    dl_tab *table = init_dl_tab(1);
    if (table == nullptr)
        return;
    const uint32_t count = get_number_of_entries_lrt_file(file);
    std::vector<uint8_t> seen(count, 0);
    for (uint32_t id = 0; id < get_number_of_filenames_lrt_file(file); id++) {
        const uint32_t k = get_filename_entries_by_number_lrt_file(file, id, table);
        for (uint32_t i = 0; i < k; i++) {
            const uint32_t n = static_cast<uint32_t>(get_at_dl_tab(table, i));
            if (n >= count || seen[n]++ != 0)
                __builtin_trap();
        }
    }
    for (uint8_t s : seen)
        if (s != 1)
            __builtin_trap();
    free_dl_tab(table);
}

} // namespace

QV_FUZZ_TARGET(lrt)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile in(data, size, ".lrt");
    lrt_file *file = init_lrt_file();
    lrt_file_entry *entry = init_lrt_file_entry(), *again = init_lrt_file_entry();
    if (in.ok() && file != nullptr && entry != nullptr && again != nullptr && load_lrt_file(file, in.path()) == 1) {
        const std::vector<std::string> before = rendered_entries(file, entry, again);
        check_groups(file);
        if (save_lrt_file(file, in.path()) == 1) {
            std::vector<std::string> after = rendered_entries(file, entry, again);
            std::vector<std::string> sorted_before;   // the save groups by name: compare as sets
            std::sort(after.begin(), after.end());
            sorted_before = before;
            std::sort(sorted_before.begin(), sorted_before.end());
            if (after != sorted_before)
                __builtin_trap();
            check_groups(file);
        }
    }
    free_lrt_file_entry(again);
    free_lrt_file_entry(entry);
    free_lrt_file(file);
    return 0;
}

QV_FUZZ_SEEDS(lrt)
{
    qv_fuzz::quiet_errors();
    lrt_file *file = init_lrt_file();
    lrt_file_entry *e = init_lrt_file_entry();
    qv_fuzz::TextFile out("");
    if (file != nullptr && e != nullptr && out.ok()) {
        set_filename_lrt_file_entry(e, "doc:1\\a");
        set_type_lrt_file_entry(e, LRT_CONCEPT);
        set_concept_lrt_file_entry(e, "City");
        set_concept_match_text_lrt_file_entry(e, "Par:is");
        set_concept_start_position_lrt_file_entry(e, 3);
        set_concept_end_position_lrt_file_entry(e, 8);
        add_entry_lrt_file(file, e);
        set_filename_lrt_file_entry(e, "doc2");
        set_type_lrt_file_entry(e, LRT_CATEGORY);
        set_category_lrt_file_entry(e, "Sports");
        add_category_match_lrt_file_entry(e, "ball", 3, 6);
        add_category_match_lrt_file_entry(e, "goal", 10, 13);
        add_entry_lrt_file(file, e);
        set_type_lrt_file_entry(e, LRT_FACT);
        set_fact_predicate_lrt_file_entry(e, "born");
        add_fact_slot_lrt_file_entry(e, "Person", "Ann", 0, 2);
        add_fact_slot_lrt_file_entry(e, "City", "Paris", QV_NONE, QV_NONE);
        add_entry_lrt_file(file, e);
        set_filename_lrt_file_entry(e, "doc:1\\a");
        set_type_lrt_file_entry(e, LRT_SENTIMENT_ANALYSIS);
        set_sentiment_analysis_score_lrt_file_entry(e, 0.75);
        add_sentiment_analysis_match_lrt_file_entry(e, "great", 0, 4);
        add_entry_lrt_file(file, e);
        set_type_lrt_file_entry(e, LRT_FILE);
        add_entry_lrt_file(file, e);
        if (save_lrt_file(file, out.path()) == 1)
            sink.add(bytes_of(out.path()));
    }
    free_lrt_file_entry(e);
    free_lrt_file(file);
    sink.add("d1:CONCEPT:City:Paris:[0-4]\n\nd2:CATEGORY:Sports:ball:[3-6]\r\n:CONCEPT:orphan:x:[1-1]\n"
             "d1:FILES\nd1:concept:x\nd1:FILE");
    sink.add("d:CATEGORY:C:a:b:[x-2]:c:[4-5\nd:SENTIMENT_ANALYSIS:abc:t:[1-2]\nd\\:\\\\:FACT:p:c:t:[99999999999-1]\n");
    const char with_nul[] = "d\0x:CONCEPT:a\0b:c:[1-2]\nd\0x:FILE\nd:CATEGORY:c:\\";
    sink.add(std::string(with_nul, sizeof with_nul - 1));
}
