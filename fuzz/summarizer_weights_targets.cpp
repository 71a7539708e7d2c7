// Summary weighting over outside text: the first line lists "phrase=information" pairs
// separated by ';' (information strings with '|' weights and special labels such as
// "2:a|2:b" among them), every further line is a sentence. The pairs serve as the concept
// source and as the special-concept matcher; concept and sentence weights with keyword
// collection, special codes and the sentence tests all run over the sentences. Seeds: a
// few documents with titles, every code, quotations, explicit weights and text whose
// lower-casing changes byte lengths.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_special.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/summarizer/summarizer_weights.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// Whole-word phrases, in text order.
uint32_t match_pairs(summarizer_matches *matches, const char *text, const void *source)
{
    const pairs &list = *static_cast<const pairs *>(source);
    clear_d_string(matches->infos);
    uint32_t nb = 0, tokens = 0;
    size_t length = strlen(text);
    for (size_t p = 0; p < length; ++p) {
        bool start = text[p] != ' ' && (p == 0 || text[p - 1] == ' ');
        for (const auto &[phrase, info] : list) {
            if (!start || phrase.empty() || phrase.size() > length - p || memcmp(text + p, phrase.data(), phrase.size()))
                continue;
            set_at_dl_tab(matches->word_bounds, 2 * nb, int32_t(tokens));
            set_at_dl_tab(matches->word_bounds, 2 * nb + 1, int32_t(tokens));
            set_at_dl_tab(matches->char_bounds, 2 * nb, int32_t(p));
            set_at_dl_tab(matches->char_bounds, 2 * nb + 1, int32_t(p + phrase.size() - 1));
            memcat_d_string(matches->infos, info.c_str(), info.size() + 1);
            ++nb;
        }
        tokens += start;
    }
    return nb;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

}  // namespace

QV_FUZZ_TARGET(summarizer_weights)
{
    qv_fuzz::quiet_errors();
    std::string text(reinterpret_cast<const char *>(data), size);
    std::replace(text.begin(), text.end(), '\0', ' ');
    std::vector<std::string> lines = split(text, '\n');
    if (lines.size() < 2 || lines.size() > 200)
        return 0;
    pairs list;
    for (const std::string &entry : split(lines[0], ';')) {
        size_t equal = entry.find('=');
        if (equal != std::string::npos)
            list.emplace_back(entry.substr(0, equal), entry.substr(equal + 1));
    }
    summarizer_internal *state = init_summarizer_internal();
    summarizer_engine *engine = init_summarizer_engine();
    if (!state || !engine) {
        rm_summarizer_internal(state, 0);
        rm_summarizer_engine(engine, 0);
        return 0;
    }
    for (size_t l = 1; l < lines.size(); ++l)
        d_strings_add_str(state->sentences, lines[l].c_str());
    state->nb_sentences = uint32_t(lines.size() - 1);
    summarizer_weigh_setup setup{};
    setup.match = match_pairs;
    setup.source = &list;
    setup.k = 1 + uint32_t(size % 3);
    setup.lower_case = 1;
    setup.extractor_rules = int(size & 1);
    setup.sentence_info = 1;
    setup.title = lines.size() > 2 ? lines[1].c_str() : nullptr;
    // Keyword texts are cut from the sentence by the spans found in its lower-cased copy.
    setup.keywords = 1;
    setup.keyword_alphabet = keyword_alphabet_summarizer_engine(engine);
    if (compute_concepts_summarizer_internal(state, &setup) && compute_sentence_weight_summarizer_internal(state, &setup) &&
        check_internal_summarizer_internal(state, match_pairs, &list, 1)) {
        for (uint32_t k = 0; k < state->nb_keyword_pairs; ++k) {
            int32_t number = get_at_dl_tab(state->keyword_pairs, 2 * k + 1);
            if (number != 0 && number != int32_t(k + 1))
                __builtin_trap();
        }
        update_weight_with_special_summarizer_internal(state, 2.0f, 1);
        for (uint32_t i = 0; i < state->nb_sentences; ++i)
            for (int test = 0; test <= 7; ++test)
                if (check_sent_state_summarizer_internal(state, test, i) > 1)
                    __builtin_trap();
    }
    rm_summarizer_internal(state, 0);
    rm_summarizer_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(summarizer_weights)
{
    sink.add("alpha=A;beta=B|7;note=8;also=1;he=3;news=2:breaking news|2:news;x=6\n"
             "Alpha and beta in the title\n"
             "alpha beta alpha\n"
             "He went on with \"a very long quotation that does not end soon\" here\n"
             "Note that the information that \"counts\" is here\n"
             "also x he note");
    sink.add("a=5;b=7;c=9;d=10;e=4;f=2:\n"
             "a b c d e f\n"
             "e is first\n"
             "\"\n");
    // Lower-casing that changes byte lengths moves the spans against the sentence.
    sink.add("k=K;\xc4\xb1=I;stra\xc3\x9f=S|3\n"
             "\xe2\x84\xaa\xe2\x84\xaa k STRASSE\n"
             "\xc4\xb0STANBUL \xc4\xb0 k stra\xc3\x9f\n");
}
