// Global information of a distributed search. See rux_global_info.h.
#include "qvix/index/rux_global_info.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr char MALFORMED[] = "query structure malformated\n";

// Replaces the text by value; 1, or 0 when the string could not grow.
int assign(d_string *s, const std::string &value)
{
    return memcpy_d_string(s, value.data(), value.size());
}

}   // namespace

rux_global_info_result *init_rux_global_info_result()
{
    auto *info = static_cast<rux_global_info_result *>(qv_alloc0(sizeof(rux_global_info_result)));
    if (info == nullptr)
        return nullptr;
    // The other functions use ft without a null check, so a record whose table could not be made
    // is released here and never handed out.
    info->ft = init_dl_tab(100);
    if (info->ft == nullptr) {
        qv_free(info);
        return nullptr;
    }
    return info;
}

// Keeps the table for the next search. A zero nb_ft also marks the record as not yet counted, so
// the next combine accepts a source with any number of terms.
void clear_rux_global_info_result(rux_global_info_result *info)
{
    info->nb_ft = 0;
    info->nb_docs = 0;
    clear_dl_tab(info->ft);
}

void rm_rux_global_info_result(rux_global_info_result *info, int32_t)
{
    if (info == nullptr)
        return;
    free_dl_tab(info->ft);
    qv_free(info);
}

int set_ft_rux_global_info_result(rux_global_info_result *info, int32_t frequency, uint32_t i)
{
    // The count rises only after the value is stored, so a failed growth leaves the record as it
    // was. Storing at i = 4 in an empty record makes nb_ft 5, and entries 0 to 3 then count as
    // held too.
    if (set_at_dl_tab(info->ft, i, frequency) == nullptr)
        return 0;
    if (info->nb_ft < i + 1)
        info->nb_ft = i + 1;
    return 1;
}

void set_nb_docs_rux_global_info_result(rux_global_info_result *info, int32_t nb_docs)
{
    info->nb_docs = nb_docs;
}

void combine_rux_global_info_result(rux_global_info_result *target, const rux_global_info_result *source)
{
    // Zero terms means nothing was added yet, and the first source sets the number. With 3 terms
    // held, a source of 2 is skipped whole, its documents included.
    if (target->nb_ft != 0 && target->nb_ft != source->nb_ft)
        return;
    if (source->nb_ft > 0 && adjust_size_dl_tab(target->ft, source->nb_ft) == 0)
        return;   // out of memory: keep the target whole rather than half added
    target->nb_docs += source->nb_docs;
    target->nb_ft = source->nb_ft;
    for (uint32_t i = 0; i < source->nb_ft; ++i)
        add_at_dl_tab(target->ft, i, get_at_dl_tab(source->ft, i));
}

int global_information_to_string(d_string *out, int64_t nb_docs, const dl_tab *ft, uint32_t nb_ft)
{
    // With 12 documents and frequencies 3 and 5 the text is "NB_GLOBAL_DOCS=12", "NB_ORS=2", "3"
    // and "5", each ended by a newline.
    std::string text = "NB_GLOBAL_DOCS=" + std::to_string(nb_docs) + "\nNB_ORS=" + std::to_string(nb_ft) + "\n";
    for (uint32_t i = 0; i < nb_ft; ++i)
        text += std::to_string(get_at_dl_tab(ft, i)) + "\n";
    return assign(out, text);
}

int to_string_rux_global_info_result(d_string *out, const rux_global_info_result *info)
{
    return global_information_to_string(out, info->nb_docs, info->ft, info->nb_ft);
}

int update_global_information_request_text(d_string *request, const rux_global_info_result *info)
{
    const std::string text(get_buff_d_string(request), last_c_d_string(request));
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        QV_RAISE(QV_ERR_ERROR, MALFORMED);
        return 0;
    }
    std::string joined;
    for (uint32_t i = 0; i < info->nb_ft; ++i) {
        if (i > 0)
            joined += ',';
        joined += std::to_string(get_at_dl_tab(info->ft, i));
    }
    // The tail starts at the blank itself, so no separator is added after the closing quote. "Q
    // A=1" with 12 documents and frequencies 3 and 5 becomes "Q GLOBAL_NB_DOCS=12 GLOBAL_FT="3,5"
    // A=1"; without terms the list is "".
    return assign(request, text.substr(0, blank) + " GLOBAL_NB_DOCS=" + std::to_string(info->nb_docs) +
                               " GLOBAL_FT=\"" + joined + "\"" + text.substr(blank));
}

int set_index_path_request_text(d_string *request, const char *prefix)
{
    const std::string text(get_buff_d_string(request), last_c_d_string(request));
    // The leading blank is part of the key, so a longer name that merely ends in INDEX_PREFIX does
    // not match.
    static constexpr char KEY[] = " INDEX_PREFIX=\"";
    const size_t key = text.find(KEY);
    if (key != std::string::npos) {
        // sizeof counts the terminating zero, hence the - 1: start is the first character of the
        // value, and end the quote that closes it, which the rewrite keeps.
        const size_t start = key + sizeof KEY - 1;
        const size_t end = text.find('"', start);
        if (end == std::string::npos) {
            QV_RAISE(QV_ERR_ERROR, MALFORMED);
            return 0;
        }
        return assign(request, text.substr(0, start) + prefix + text.substr(end));
    }
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        QV_RAISE(QV_ERR_ERROR, MALFORMED);
        return 0;
    }
    // KEY brings its own blank and opening quote: "Q A=1" with prefix "p/x" becomes "Q
    // INDEX_PREFIX="p/x" A=1".
    return assign(request, text.substr(0, blank) + KEY + prefix + "\"" + text.substr(blank));
}
