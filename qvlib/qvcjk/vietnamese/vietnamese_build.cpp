// vietnamese_build: the Vietnamese tokenizer builder (see the header).
#include "qvcjk/vietnamese/vietnamese_build.h"

#include <cstdint>
#include <string>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/chinese/utf8_build_common.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "zade/tsort.h"

namespace {

constexpr uint64_t kSortChunk = 10000000;   // bytes the sort holds at once
const char kSortedName[] = "tmp.sort.txt";
const char kCombinedName[] = "tmp.combined.txt";
const char kCombinedSortName[] = "tmp.combined.sort.txt";

// The dictionary sorted into the working directory and numbered into combined; false after
// an error that ends the build.
bool dictionary_pass(const char *path, const build_workdir &work, utf8_build_infos &numbers, std::string &combined)
{
    d_string *sorted = init_d_string(256);
    if (sorted == nullptr)
        return false;
    // Made first, so that the sort writes a fresh file of ours and never follows a link.
    FILE *place = open_file_build_workdir(&work, kSortedName, sorted, "wb");
    bool made = place != nullptr;
    if (place != nullptr)
        made = p_fclose(place) == 0;
    const bool have = made && t_sort(path, get_buff_d_string(sorted), TSORT_MODE_BYTES, 0, 1, kSortChunk) == 0;
    free_d_string(sorted);
    if (!made) {
        // As the sort itself says of an output it cannot open.
        const std::string name = std::string(get_buff_d_string(work.dir)) + "/" + kSortedName;
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", name.c_str());
        return false;
    }
    if (!have) {
        // A missing list is skipped; a sort that failed on a list that is there ends the build.
        FILE *input = fopen(path, "rb");
        if (input != nullptr)
            p_fclose(input);
        return input == nullptr;
    }
    FILE *file = open_file_build_workdir(&work, kSortedName, nullptr, "rb");
    if (file == nullptr)
        return true;
    std::string text;
    const bool read = read_all_utf8_build(file, text);
    p_fclose(file);
    if (!read)
        return false;

    utf8_build_groups groups;
    auto take = [&](const std::string &key, const std::string &tag) {
        numbers.id_of(tag);   // the single tags are numbered before the lists that join them
        groups.add(key, tag, numbers, combined);
        return true;
    };
    if (!for_each_utf8_build_entry(text, "can't parse the line in dictionary: %s\n", true, take))
        return false;
    groups.finish(numbers, combined);
    return true;
}

// The expressions of the list united, each plain final state typed number + 1; false after an
// error that ends the build.
bool expression_pass(const std::string &text, utf8_build_infos &numbers, fso **result)
{
    bool ok = true;
    auto take = [&](const std::string &expression, const std::string &info) {
        fso *f = regex_to_fso_treg(expression.c_str(), nullptr, nullptr, nullptr);
        if (f == nullptr) {
            // A parse fault stays silent in the compiler; the line is named here.
            const std::string line = expression + "," + info;
            QV_RAISE(QV_ERR_ERROR, "can't parse the line in regex: %s\n", line.c_str());
            ok = false;
            return false;
        }
        type_finals_utf8_build(f, numbers.id_of(info));
        *result = united_of_utf8_build(*result, f);
        ok = *result != nullptr;
        return ok;
    };
    return for_each_utf8_build_entry(text, "can't parse the line in regex: %s\n", true, take) && ok;
}

vietnamese_tkzo *build(const char *dictionary_path, const char *template_path, const char *regex_path,
                       const build_workdir &work)
{
    utf8_build_infos numbers;
    std::string combined;   // the numbered lines, dictionary words first
    if (dictionary_path != nullptr && dictionary_path[0] != 0 &&
        !dictionary_pass(dictionary_path, work, numbers, combined))
        return nullptr;
    std::string text;
    if (read_list_utf8_build(template_path, text)) {
        auto take = [&](const std::string &key, const std::string &info) {
            put_numbered_utf8_build(combined, key, numbers.id_of(info));
            return true;
        };
        if (!for_each_utf8_build_entry(text, "can't parse the line in template: %s\n", true, take))
            return nullptr;
    }
    if (!write_work_file_utf8_build(work, kCombinedName, combined)) {
        QV_RAISE(QV_ERR_ERROR, "can't open tmp.combined.txt");
        return nullptr;
    }

    // The first line of every key wins: a dictionary word over a template.
    const std::string kept = first_of_each_key_utf8_build(combined);
    if (!write_work_file_utf8_build(work, kCombinedSortName, kept))
        return nullptr;
    fso *words = kept.empty() ? nullptr : numbered_automaton_utf8_build(work, kCombinedSortName);
    if (!kept.empty() && words == nullptr)
        return nullptr;

    fso *expressions = nullptr;
    text.clear();
    if (read_list_utf8_build(regex_path, text) && !expression_pass(text, numbers, &expressions)) {
        rm_fsobject(words);
        rm_fsobject(expressions);
        return nullptr;
    }
    fso *automaton = nullptr;
    if (words != nullptr && expressions != nullptr) {
        automaton = united_of_utf8_build(words, expressions);
        if (automaton == nullptr)
            return nullptr;
    } else {
        automaton = words != nullptr ? words : expressions;
    }

    return assemble_vietnamese_tkzo(automaton, numbers.infos);
}

}  // namespace

vietnamese_tkzo *assemble_vietnamese_tkzo(fso *automaton, const std::vector<std::string> &infos)
{
    vietnamese_tkzo *t = init_vietnamese_tkzo();
    if (t == nullptr) {
        rm_fsobject(automaton);
        return nullptr;
    }
    t->automaton = automaton;
    for (const std::string &info : infos)
        if (d_strings_add_str(t->infos, info.c_str()) == 0) {
            rm_vietnamese_tkzo(t, 0);
            return nullptr;
        }
    t->nb_infos = static_cast<int32_t>(infos.size());
    if (prepare_vietnamese_tkzo(t) == 0) {
        rm_vietnamese_tkzo(t, 0);
        return nullptr;
    }
    return t;
}

vietnamese_tkzo *build_vietnamese_tkzo(const char *dictionary_path, const char *template_path,
                                       const char *regex_path, const char *work_dir)
{
    build_workdir work;
    if (open_build_workdir(&work, work_dir) == 0)
        return nullptr;
    vietnamese_tkzo *t = build(dictionary_path, template_path, regex_path, work);
    close_build_workdir(&work);
    return t;
}
