// Word-dictionary matchers from a dictionary automaton or from single-word and multi-word
// dictionary files.
#include "qvltk/fpat_build_wdic.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_support.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_temp_file.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/tsort.h"

namespace {

using qvltk_build::file_closer;
using qvltk_build::fso_holder;
using qvltk_build::share_semantic;
using qvltk_build::share_tokenizer;

constexpr char BUILD_NAME[] = "build_sf_from_dic_fpat";
constexpr uint64_t SORT_CHUNK = 10000000;   // bytes the sort of the entries holds at once

// The word-numbering transducer of an automaton, which stays the caller's; null after the error.
tr_d143 *numbering_of(fso *dictionary)
{
    switch (dictionary->type) {
    case FSO_TR_L143: return tr_l143_to_tr_d143(static_cast<tr_l143 *>(dictionary->surface), nullptr, 1);
    case FSO_AT_L13: {
        auto *automaton = static_cast<at_l13 *>(dictionary->surface);
        // Numbering needs acyclicity established; minimisation may leave it unknown.
        if (automaton->props->acyclic != PROP_YES) {
            if (!is_acyclic_fso(dictionary)) {
                QV_RAISE(QV_ERR_ERROR, "A word dictionary cannot hold a cycle.");
                return nullptr;
            }
            automaton->props->acyclic = PROP_YES;
        }
        tr_l143 *numbers = init_tr_l143(automaton->nb_states);
        if (numbers == nullptr)
            return nullptr;
        tr_d143 *compiled = order_atl13_trl143(numbers, automaton) ? tr_l143_to_tr_d143(numbers, nullptr, 1) : nullptr;
        rm_tr_l143(numbers, 0);
        return compiled;
    }
    default: QV_RAISE(QV_ERR_ERROR, "Unknwon file type in _compord.\n"); return nullptr;
    }
}

// An entry line for the dictionary builder's "word,number" format with escapes: a backslash,
// a line end or a tab cannot be taken for what it is, so it is escaped; the last comma
// separates, so a comma in the entry stays.
void write_entry_line(FILE *out, const std::string &entry)
{
    std::string line;
    line.reserve(entry.size() + 4);
    for (const char c : entry)
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        default: line.push_back(c);
        }
    line += ",5\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

// An information line as the table builder reads it with reversed keys: the key runs to
// the first comma and "\c" stands for a comma in it, so the entry is written backwards with
// its commas escaped. An entry holding "c\" would read back as another key: it gets no
// information rather than a wrong one.
void write_info_line(FILE *out, const std::string &entry, std::string_view info)
{
    if (entry.find("c\\") != std::string::npos)
        return;
    std::string line;
    line.reserve(entry.size() + info.size() + 2);
    for (size_t i = entry.size(); i > 0; i--) {
        if (entry[i - 1] == ',')
            line += "\\c";
        else
            line.push_back(entry[i - 1]);
    }
    line.push_back(',');
    line += info;
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out);
}

void cut_line(std::string &entry, const char *line, size_t length, bool multi_word, bool lower, int64_t &info_at)
{
    entry.clear();
    info_at = -1;
    for (size_t i = 0; i < length; i++) {
        char c = line[i];
        if (c == '\\' && i + 1 < length) {
            c = line[++i];
        } else if (c == ',') {
            info_at = static_cast<int64_t>(i + 1);
            break;
        } else if (multi_word && (c == ' ' || c == '\t')) {
            c = '/';
        }
        entry.push_back(lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c);
    }
    if (!multi_word)
        return;
    std::string joined;
    joined.reserve(entry.size());
    for (const char c : entry)
        if (c != '/' || (!joined.empty() && joined.back() != '/'))
            joined.push_back(c);
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    entry.swap(joined);
}

struct dic_sources {
    fpat_temp_file entries{BUILD_NAME};   // "entry,5" lines
    fpat_temp_file infos{BUILD_NAME};     // "reversed entry,information" lines
};

// Reads the dictionary into the two files; false after an error.
bool write_sources(const char *path, dic_sources &s, bool multi_word, bool lower)
{
    FILE *in = std::fopen(path, "r");
    if (in == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, BUILD_NAME, "Unable to open %s.", path);
        return false;
    }
    file_closer closer{in};
    if (!s.entries.make() || !s.infos.make())
        return false;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return false;
    std::string entry, last;
    bool have_last = false, ok = true;
    while (d_string_fgets(line, in)) {
        const char *text = get_buff_d_string(line);
        const size_t length = static_cast<size_t>(last_c_d_string(line));
        if (length == 0)
            continue;
        int64_t info_at = -1;
        cut_line(entry, text, length, multi_word, lower, info_at);
        if (multi_word && info_at < 0) {
            QV_RAISE(QV_ERR_ERROR, "data format wrong [%s]\n", text);
            ok = false;
            break;
        }
        if (entry.empty()) {
            // The empty entry would be number 0's key and take another entry's information.
            QV_RAISE(QV_ERR_WARNING, "data wrong [%s]\n", text);
            continue;
        }
        if (multi_word && have_last && entry == last)
            continue;
        write_entry_line(s.entries.stream(), entry);
        if (info_at >= 0)
            write_info_line(s.infos.stream(), entry,
                            std::string_view(text + info_at, length - static_cast<size_t>(info_at)));
        if (multi_word) {
            last = entry;
            have_last = true;
        }
    }
    free_d_string(line);
    return ok && s.entries.close() && s.infos.close();
}

fpat *build_sf(fso *dictionary, const char *info_path, int reversed_keys, tokenizer_o *tokenizer,
              case_semantic *semantic, int compressed, int insensitive);

fpat *build_from_file(const char *path, tokenizer_o *tk, case_semantic *cs, int compressed, int save_memory,
                      int insensitive, bool multi_word)
{
    if (path == nullptr)
        return nullptr;
    dic_sources sources;
    if (!write_sources(path, sources, multi_word, insensitive != 0))
        return nullptr;
    const char *list = sources.entries.path();
    fpat_temp_file sorted(BUILD_NAME);
    if (!multi_word) {
        // Sorted and without repeats, the blocks of the dictionary builder stay small.
        if (!sorted.make() || !sorted.close() ||
            t_sort(list, sorted.path(), TSORT_MODE_BYTES, 0, 1, SORT_CHUNK) == TSORT_FAILED)
            return nullptr;
        list = sorted.path();
    }
    at_l13 *built = built_dictionary_of_list_fpat(list, DICT_WORD_LAST_SEP, save_memory);
    fso_holder dictionary{built != nullptr ? at_l13_to_fsobject(built) : nullptr};
    if (dictionary.f == nullptr) {
        free_at_l13(built);
        return nullptr;
    }
    // The entries are folded already: the automaton needs no folded copy.
    fpat *matcher = build_sf(dictionary.f, sources.infos.path(), 1, tk, cs, compressed, 0);
    if (matcher != nullptr && insensitive)
        matcher->case_insensitive = 1;
    return matcher;
}

// The matcher over the dictionary; reversed_keys: the information file's keys are written
// backwards (with "\c" for a comma).
fpat *build_sf(fso *dictionary, const char *info_path, int reversed_keys, tokenizer_o *tokenizer,
              case_semantic *semantic, int compressed, int insensitive)
{
    if (dictionary == nullptr || info_path == nullptr)
        return nullptr;
    fso_holder folded{nullptr};
    fso *source = dictionary;
    if (insensitive) {
        folded.f = init_fso_from_fso_model(dictionary, 1);
        if (folded.f == nullptr)
            return nullptr;
        fso_tolower(folded.f, dictionary);
        source = folded.f;
    }
    fso *forward = nullptr;
    if (source->type == FSO_TR_D143 && source == dictionary) {
        // The caller's transducer: a count of 0 (the caller's implicit use) becomes 2.
        forward = source;
        if (forward->count == 0)
            forward->count++;
    } else if (source->type == FSO_TR_D143) {
        forward = folded.f;
        folded.f = nullptr;
    } else {
        tr_d143 *compiled = numbering_of(source);
        forward = compiled != nullptr ? tr_d143_to_fsobject(compiled) : nullptr;
        if (forward == nullptr) {
            rm_tr_d143(compiled, 0);
            return nullptr;
        }
    }
    forward->count++;
    fso_holder forward_use{forward};
    fpat_info *info = insensitive ? build_from_fs_fpat_info_insensitive(info_path, forward, reversed_keys, compressed)
                                  : build_from_fs_fpat_info(info_path, forward, reversed_keys, compressed);
    fpat *matcher = info != nullptr ? init_fpat() : nullptr;
    if (matcher == nullptr) {
        rm_fpat_info(info, 0);
        return nullptr;
    }
    matcher->forward = forward;
    forward_use.f = nullptr;
    matcher->single_words = 1;
    info->count++;
    matcher->info = info;
    share_tokenizer(tokenizer);
    matcher->tokenizer = tokenizer;
    share_semantic(semantic);
    matcher->case_semantic = semantic;
    matcher->case_insensitive = insensitive ? 1 : 0;
    return matcher;
}

}  // namespace

fpat *build_sf_fpat_actual(fso *dictionary, const char *info_path, tokenizer_o *tokenizer, case_semantic *semantic,
                           int compressed, int insensitive)
{
    return build_sf(dictionary, info_path, 0, tokenizer, semantic, compressed, insensitive);
}

fpat *build_sf_fpat(fso *dictionary, const char *info_path, tokenizer_o *tokenizer, case_semantic *semantic,
                    int compressed)
{
    return build_sf_fpat_actual(dictionary, info_path, tokenizer, semantic, compressed, 0);
}

fpat *build_sf_fpat_insensitive(fso *dictionary, const char *info_path, tokenizer_o *tokenizer,
                                case_semantic *semantic, int compressed)
{
    return build_sf_fpat_actual(dictionary, info_path, tokenizer, semantic, compressed, 1);
}

fpat *build_sf_from_sw_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                                int save_memory, int insensitive)
{
    return build_from_file(path, tokenizer, semantic, compressed, save_memory, insensitive, false);
}

fpat *build_sf_from_mw_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                                int save_memory, int insensitive)
{
    return build_from_file(path, tokenizer, semantic, compressed, save_memory, insensitive, true);
}

fpat *build_sf_from_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                             int single_word, int save_memory)
{
    return build_from_file(path, tokenizer, semantic, compressed, save_memory, 0, single_word == 0);
}

fpat *build_sf_from_dic_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic,
                                         int compressed, int single_word, int save_memory)
{
    return build_from_file(path, tokenizer, semantic, compressed, save_memory, 1, single_word == 0);
}

int64_t cut_dic_line_fpat(d_string *entry, const char *line, uint64_t length, int multi_word, int lower)
{
    if (entry == nullptr || line == nullptr)
        return -1;
    std::string cut;
    int64_t info_at = -1;
    cut_line(cut, line, static_cast<size_t>(length), multi_word != 0, lower != 0, info_at);
    memcpy_d_string(entry, cut.data(), cut.size());
    return info_at;
}
