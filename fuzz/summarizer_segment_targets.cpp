// Summariser segmentation and clean-up over outside text: the bytes are segmented the
// Western way and, as UTF-8, the Unicode way, then every kept sentence is cleaned and its
// words compressed. Each sentence's offsets must lie inside the text and the paragraph
// table must cover the sentences in order. Seeds: a few paragraphs with quotations,
// brackets, a copyright line and a Japanese paragraph.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/summarizer/summarizer_cleanup.h"
#include "qvtcat/summarizer/summarizer_segment.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

void check_state(const summarizer_internal *state, uint64_t limit)
{
    for (uint32_t i = 0; i < state->nb_sentences; i++) {
        const int32_t start = get_at_dl_tab(state->starts, i), end = get_at_dl_tab(state->ends, i);
        // An empty sentence (a lone mark) ends one before its start.
        if (start < 0 || end < start - 1 || (end >= 0 && static_cast<uint64_t>(end) >= limit))
            __builtin_trap();
    }
    uint32_t expected_first = 0;
    for (uint32_t p = 0; p < state->nb_paragraphs; p++) {
        const uint32_t first = get_par_first_summarizer_internal(p, state);
        const uint32_t last = get_par_last_summarizer_internal(p, state);
        if (first != expected_first || (state->nb_sentences > 0 && (last < first || last >= state->nb_sentences)))
            __builtin_trap();
        expected_first = last + 1;
    }
    if (state->nb_sentences > 0 && expected_first != state->nb_sentences)
        __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(summarizer_segment)
{
    register_qvltk_kinds();
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, std::strlen(text.c_str()));
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    ltk_engine *engine = init_ltk_engine();
    summarizer_internal *state = init_summarizer_internal();
    d_ustring *ucs2 = init_d_ustring(100);
    d_string *sentence = init_d_string(64);
    d_string *out = init_d_string(64);
    if (tk != nullptr && engine != nullptr && state != nullptr && ucs2 != nullptr && sentence != nullptr &&
        out != nullptr) {
        // UTF-8 first (short sentences counted in characters), then the single-byte default.
        get_sentences_summarizer_internal(state, text.c_str(), tk, engine, QV_ENCODING_UTF8);
        check_state(state, text.size());
        clear_summarizer_internal(state);
        get_sentences_summarizer_internal(state, text.c_str(), tk, engine);
        check_state(state, text.size());
        for (uint32_t i = 0; i < state->nb_sentences; i++) {
            std::string s = get_sentence_summarizer_internal(sentence, i, state);
            abbrev_text_summarizer(out, s.c_str(), SUMMARIZER_ABBREV_COMPRESS, tk, nullptr, nullptr);
            cleanup_text_summarizer(out, s.data(), tk);
        }
        clear_summarizer_internal(state);
        get_cjk_sentences_summarizer_internal(state, text.c_str(), text.size(), QV_ENCODING_UTF8, nullptr, nullptr,
                                              ucs2);
        check_state(state, ucs2->length + 1);
    }
    free_d_string(out);
    free_d_string(sentence);
    free_d_ustring(ucs2);
    rm_summarizer_internal(state, 0);
    rm_ltk_engine(engine, 0);
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(summarizer_segment)
{
    sink.add("The first sentence of the text is here. '' A quoted one (with [nested] brackets) follows.\n\n"
             "COPYRIGHT 2024 nobody at all. Copyright law is a long subject.\n"
             "A well-known fact, said \"he\" again; 1,000 people came.\n\n\n");
    sink.add("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x80\x82\n\n\xE6\x99\xB4\xE3\x82\x8C\xE3\x80\x82");
    sink.add("(unclosed [brackets everywhere. Short. \n\n\n x");
    sink.add("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, ok! \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
             "\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.\n\n\x80\xBF\xBF.");
}
