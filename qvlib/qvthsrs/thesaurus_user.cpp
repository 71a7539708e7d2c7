// thesaurus_user: the words a user adds at run time (user word files and their merge rule)
// and the remove and restrict-output lists, each a table made on its first word.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvthsrs/listed_words.h"
#include "qvthsrs/thesaurus.h"
#include "zade/hash_string.h"

namespace {

// True when word is one of the ","-separated words of list (whole words only).
bool list_holds(std::string_view list, std::string_view word)
{
    return find_listed_word(list, ',', [&](std::string_view listed) { return listed == word; });
}

// Enters head with its new list: stored as written when the head is new; otherwise each
// new word the stored list lacks is appended, in order.
int merge_user_words(thesaurus *th, const std::string &head, std::string_view added)
{
    if (head.empty())
        return 1;   // no look-up ever finds the empty word
    if (th->user_words == nullptr && (th->user_words = init_hash_string(THESAURUS_USER_BUCKETS, 1)) == nullptr)
        return 0;
    hash_string *table = th->user_words;
    const uint32_t at = get_info_hash_string(head.c_str(), table);
    std::string merged;
    if (at == QV_NONE) {
        merged.assign(added);
    } else {
        merged = get_buff_d_string(table->values) + at;
        find_listed_word(added, ',', [&](std::string_view word) {
            if (!word.empty() && !list_holds(merged, word)) {
                // An empty stored list takes the word alone: no empty word in front of it.
                if (!merged.empty())
                    merged += ',';
                merged += word;
            }
            return false;
        });
    }
    return add_string_elt_hash_string(table, head.c_str(), merged.c_str()) != HASH_STRING_ADD_FAILED;
}

int add_list_word(hash_string **list, uint32_t buckets, const char *word)
{
    if (word == nullptr || word[0] == '\0')
        return 1;
    if (*list == nullptr && (*list = init_hash_string(buckets, 0)) == nullptr)
        return 0;
    return add_elt_hash_string(*list, word, 1) != HASH_STRING_ADD_FAILED;
}

int load_list(thesaurus *th, FILE *file, int (*add)(thesaurus *, const char *))
{
    if (th == nullptr || file == nullptr)
        return 0;
    line_reader lines(file);
    int ok = 1;
    while (lines.next())
        if (lines.size() > 0 && !add(th, lines.text()))
            ok = 0;
    return ok;
}

}  // namespace

int add_word_user_thesaurus(thesaurus *th, const char *line)
{
    if (th == nullptr || line == nullptr)
        return 0;
    const std::string_view text(line);
    const size_t first = text.find_first_of(",:");
    if (first == std::string_view::npos)
        return 1;
    if (text[first] == ',')
        return merge_user_words(th, std::string(text.substr(0, first)), text.substr(first + 1));
    // A colon group: each word heads a list of all the others, in line order.
    std::vector<std::string_view> group;
    find_listed_word(text, ':', [&](std::string_view word) {
        group.push_back(word);
        return false;
    });
    std::string others;
    for (size_t i = 0; i < group.size(); i++) {
        others.clear();
        bool first = true;
        for (size_t j = 0; j < group.size(); j++) {
            if (j == i)
                continue;
            if (!first)
                others += ',';
            others.append(group[j]);
            first = false;
        }
        if (!merge_user_words(th, std::string(group[i]), others))
            return 0;
    }
    return 1;
}

int load_user_file_thesaurus(thesaurus *th, FILE *file)
{
    if (th == nullptr || file == nullptr)
        return 0;
    line_reader lines(file);
    int ok = 1;
    while (lines.next())
        if (!add_word_user_thesaurus(th, lines.text()))
            ok = 0;
    return ok;
}

int add_word_remove_list_thesaurus(thesaurus *th, const char *word)
{
    return th != nullptr ? add_list_word(&th->remove_list, THESAURUS_REMOVE_BUCKETS, word) : 0;
}

int add_word_restrict_output_list_thesaurus(thesaurus *th, const char *word)
{
    return th != nullptr ? add_list_word(&th->restrict_list, THESAURUS_RESTRICT_BUCKETS, word) : 0;
}

int load_remove_list_thesaurus(thesaurus *th, FILE *file)
{
    return load_list(th, file, add_word_remove_list_thesaurus);
}

int load_restrict_output_list_thesaurus(thesaurus *th, FILE *file)
{
    return load_list(th, file, add_word_restrict_output_list_thesaurus);
}
