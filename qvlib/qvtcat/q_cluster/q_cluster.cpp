// q_cluster: word values of predefined clusters and the rebuilding of words broken at line
// ends.
#include "qvtcat/q_cluster/q_cluster.h"

#include <cmath>
#include <cstring>
#include <string>

#include "qvfs/algo/fso_membership.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Bytes from 0x80 up are no letters here, so a run ends at the first byte of a non-ASCII
// character. NUL is no letter either, and letters_from relies on that.
bool is_ascii_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_line_break(char c)
{
    return c == '\r' || c == '\n';
}

// Index just past the run of letters that begins at at, or at itself when no letter stands there.
// No length is needed, since the text's final NUL stops the loop.
size_t letters_from(const char *text, size_t at)
{
    size_t end = at;
    while (is_ascii_letter(static_cast<unsigned char>(text[end])))
        end++;
    return end;
}

bool knows(const q_cluster *holder, const std::string &word)
{
    return holder != nullptr && holder->dictionary != nullptr &&
           isin_asword_det_fso(holder->dictionary, word.c_str()) != QV_NONE;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

q_cluster *init_q_cluster()
{
    return nullptr;
}

q_cluster *init_counts_q_cluster(int32_t nb_docs, int32_t nb_words, const int32_t *word_doc_counts)
{
    // Words need at least one document, which keeps the division by nb_docs in
    // apply_cluster_q_cluster away from zero. The null test on the array also comes before the
    // loop that reads it.
    bool consistent = nb_docs >= 0 && nb_words >= 0 && (nb_words == 0 || (nb_docs > 0 && word_doc_counts != nullptr));
    for (int32_t i = 0; consistent && i < nb_words; i++)
        consistent = word_doc_counts[i] >= 0 && word_doc_counts[i] <= nb_docs;
    if (!consistent) {
        QV_RAISE(QV_ERR_ERROR, "Inconsistent cluster counts.");
        return nullptr;
    }
    // The zeroed record starts with a null dictionary. If a table below cannot be made, its
    // pointer is null and not garbage when rm_q_cluster gets the half-built record.
    auto *c = static_cast<q_cluster *>(qv_alloc0(sizeof(q_cluster)));
    if (c == nullptr)
        return nullptr;
    c->nb_docs = nb_docs;
    c->nb_words = nb_words;
    const auto room = static_cast<uint32_t>(nb_words);
    c->word_doc_counts = init_dl_tab(room);
    c->word_shares = init_df_tab(room);
    c->word_values = init_df_tab(room);
    if (c->word_doc_counts == nullptr || c->word_shares == nullptr || c->word_values == nullptr) {
        rm_q_cluster(c);
        return nullptr;
    }
    // The counts are copied one by one, so the caller keeps its array and may drop it after the
    // call.
    for (int32_t i = 0; i < nb_words; i++)
        set_at_dl_tab(c->word_doc_counts, static_cast<uint32_t>(i), word_doc_counts[i]);
    return c;
}

void rm_q_cluster(q_cluster *c)
{
    if (c == nullptr)
        return;
    free_dl_tab(c->word_doc_counts);
    free_df_tab(c->word_shares);
    free_df_tab(c->word_values);
    qv_free(c);
}

// ---------------------------------------------------------------- predefined clusters

int parse_predef_q_cluster(const char * /*line*/, d_strings *words, uint32_t *nb_words)
{
    if (words != nullptr)
        clear_d_strings(words);
    if (nb_words != nullptr)
        *nb_words = 0;
    return 1;
}

uint32_t add_doc_q_cluster(q_cluster * /*c*/, const char * /*name*/)
{
    return QV_NONE;
}

int add_word_to_doc_q_cluster(q_cluster * /*c*/, uint32_t /*doc*/, const char * /*word*/)
{
    return 1;
}

q_cluster *load_from_predef_q_cluster(const char *path)
{
    if (path == nullptr)
        return nullptr;
    file_ptr file(fopen(path, "rb"));
    if (file == nullptr)
        return nullptr;
    q_cluster *c = init_q_cluster();
    d_string *line = init_d_string(256), *word = init_d_string(64);
    d_strings *words = init_d_strings(16);
    if (line != nullptr && word != nullptr && words != nullptr)
        while (d_string_fgets(line, file.get())) {
            uint32_t nb_words = 0;
            if (parse_predef_q_cluster(get_buff_d_string(line), words, &nb_words) == 0)
                continue;
            const uint32_t doc = add_doc_q_cluster(c, get_buff_d_string(line));
            // One word buffer serves every word of every line, refilled by each fetch.
            for (uint32_t i = 0; i < nb_words; i++)
                if (get_at_d_strings(word, words, i) != nullptr)
                    add_word_to_doc_q_cluster(c, doc, get_buff_d_string(word));
        }
    // Reached also when one of the three buffers could not be made. The file itself is closed by
    // file_ptr when the function returns.
    free_d_string(line);
    free_d_string(word);
    rm_d_strings(words, 0);
    return c;
}

// ---------------------------------------------------------------- word values

int apply_cluster_q_cluster(q_cluster *c)
{
    if (c == nullptr || c->nb_words <= 0)
        return 0;
    const auto docs = static_cast<float>(c->nb_docs);
    // With 10 documents, a word found in 3 of them gets share 0.3 and value 1 - 0.1 / 0.8 = 0.875.
    // A failed store ends the loop at once, and the words before it keep their new share and
    // value.
    for (int32_t i = 0; i < c->nb_words; i++) {
        const auto at = static_cast<uint32_t>(i);
        const float share = static_cast<float>(get_at_dl_tab(c->word_doc_counts, at)) / docs;
        if (set_at_df_tab(c->word_shares, at, share) == nullptr ||
            set_at_df_tab(c->word_values, at, get_word_value(share, Q_CLUSTER_WORD_THRESHOLD)) == nullptr)
            return 0;
    }
    return 1;
}

// A falling straight line through 1 at the threshold and 0 at share 1. With threshold 0.2, share 0
// gives 1 + 0.2 / 0.8 = 1.25 and share 0.6 gives 0.5. The early return for equal arguments also
// avoids 0 / 0 when both are 1.
float get_word_value(float share, float threshold)
{
    if (std::isnan(share) || std::isnan(threshold) || share == threshold)
        return 1.0f;
    const double s = share, t = threshold;
    return static_cast<float>(1.0 - (s - t) / (1.0 - t));
}

// ---------------------------------------------------------------- text rebuilding

int reconst_text(d_string *out, const char *text, const q_cluster *holder)
{
    if (out == nullptr || text == nullptr)
        return 0;
    const size_t length = strlen(text);
    if (d_string_adapt_size(out, length + 1) == 0)
        return 0;
    // The result is never longer than the text: joining only drops line breaks.
    char *to = get_buff_d_string(out);
    // written never passes at, because each step writes at most as many bytes as it reads. That is
    // why the buffer needs no further check inside the loop.
    size_t written = 0;
    std::string joined;
    for (size_t at = 0; at < length;) {
        if (!is_ascii_letter(static_cast<unsigned char>(text[at]))) {
            to[written++] = text[at++];
            continue;
        }
        const size_t word_end = letters_from(text, at);
        // A run ended by anything but CR or LF, the final NUL included, is copied whole.
        if (!is_line_break(text[word_end])) {
            memcpy(to + written, text + at, word_end - at);
            written += word_end - at;
            at = word_end;
            continue;
        }
        // The byte at word_end is a line break and not the NUL, so reading one byte further stays
        // inside the string. CR LF counts as one break, and so do two LF.
        size_t next = word_end + 1;
        if (is_line_break(text[next]))
            next++;
        const size_t next_end = letters_from(text, next);
        joined.assign(text + at, word_end - at);
        joined.append(text + next, next_end - next);
        // For "exam" LF "ple" with "example" in the dictionary, word_end is 4, next 5 and next_end
        // 8: 8 bytes are read and 7 written.
        if (knows(holder, joined)) {
            memcpy(to + written, joined.data(), joined.size());
            written += joined.size();
        } else {
            // An unknown word is copied from the source, not from joined, so its line break stays.
            memcpy(to + written, text + at, next_end - at);
            written += next_end - at;
        }
        at = next_end;
    }
    to[written] = '\0';
    // The bytes went straight into the buffer, so the string has to be told its new length.
    set_last_char_pos_d_string(out, written);
    return 1;
}
