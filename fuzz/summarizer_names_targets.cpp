// Summary sentences rebuilt from outside text: the bytes are the document, cut into
// sentences at full stops; the names of the whole text are collected with a small name
// matcher and name patterns, then every sentence is rebuilt. Every rebuilt sentence must
// come back, and without names none grows. Seeds: short texts with names, pronouns and split entities.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/summarizer/summarizer_names.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// The read-only resources every input is run with, built once per process.
struct name_resources {
    // The one resource the target can't do without: when it is null, every input returns at once.
    tokenizer_o *tokenizer = nullptr;
    clmatcher *matcher = nullptr;
    // Stays null when the saved tokenizer or the configuration could not be written; the target
    // still runs then.
    tx_data *patterns = nullptr;
};

bool write_text(const std::string &path, const char *text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    const bool ok = std::fputs(text, f) >= 0;
    // The close comes first in the condition so that it happens even after a failed write, and a
    // buffered write may report its error only here.
    return std::fclose(f) == 0 && ok;
}

// Each step fills its field only if the steps before it worked, so a failure leaves the later
// fields null instead of stopping the process.
name_resources build_resources()
{
    name_resources r;
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    char pattern[] = "/tmp/qvfuzz_summarizer_names.XXXXXX";
    // The call replaces the X's in the array itself, so the paths below must be formed after it.
    if (mkdtemp(pattern) == nullptr)
        return r;
    const std::string dir = pattern;
    const std::string tokens = dir + "/tokens.txt", names = dir + "/names.txt", longer = dir + "/longer.txt",
                      config = dir + "/patterns.conf", tkzo = dir + "/words.tkzo";
    qv_fuzz::StdoutAway quiet;
    if (write_text(tokens, "[A-Za-z0-9]+,2\n[-()<>:,;=!\"'/|.@#$%&*+?^~],5\n[ \t]+,1\n") &&
        write_text(names, "Smith,person\nJones,person\nMary,person\n") &&
        write_text(longer, "John/Smith,person\nMary/Jones,person\n")) {
        aut_tokenizer *at = build_aut_tokenizer(nullptr, tokens.c_str());
        r.tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        if (r.tokenizer != nullptr) {
            // The count is raised before the matcher is built over the tokenizer, because the same
            // object stays in use here for the rest of the process.
            r.tokenizer->count++;
            d_string *message = init_d_string(64);
            r.matcher = build_synonym_list(names.c_str(), 1, r.tokenizer, message);
            free_d_string(message);
            // The configuration names the saved tokenizer by its path, so the save must succeed
            // before the patterns are built.
            if (save_tokenizer_o(tkzo.c_str(), r.tokenizer) == 1 &&
                write_text(config, ("TOKENIZER=" + tkzo + "\nNBP=1\nPATTERN_0=CL\nNAME=Person\nTEXT=" + longer + "\n")
                                       .c_str()))
                r.patterns = build_txdata(config.c_str());
        }
    }
    // The directory can be removed only once it is empty; files that were never written just make
    // their removal fail.
    for (const std::string &f : {tokens, names, longer, config, tkzo})
        std::remove(f.c_str());
    rmdir(pattern);
    return r;
}

const name_resources &resources()
{
    // Built at the first call and kept, even if the build failed: it is not tried again for later
    // inputs.
    static const name_resources built = build_resources();
    return built;
}

}  // namespace

QV_FUZZ_TARGET(summarizer_names)
{
    const name_resources &r = resources();
    if (r.tokenizer == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    const char *document = text.c_str();   // outside bytes may hold a NUL: the text ends there
    summarizer_internal state{};
    state.sentences = init_d_strings(64);
    state.names = init_hash_string(SUMMARIZER_NAME_TABLE_SIZE, 1);
    tx_context *context = init_tx_context();
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    d_string *line = init_d_string(64);
    if (state.sentences != nullptr && state.names != nullptr && context != nullptr && engine != nullptr &&
        result != nullptr && line != nullptr) {
        const size_t length = std::strlen(document);
        size_t from = 0;
        // A sentence runs through its full stop, and the last one ends with the text. "A b. C"
        // gives "A b." (from 0, length 4) and " C" (from 4, length 2), the blank staying with the
        // later sentence. An empty document gives none.
        for (size_t at = 0; at < length; at++)
            if (document[at] == '.' || at + 1 == length) {
                d_strings_add_str_with_length(state.sentences, document + from, static_cast<uint32_t>(at - from + 1));
                from = at + 1;
            }
        state.nb_sentences = get_nb_strings_d_strings(state.sentences);
        // The second round passes no matcher but shares the state, context, engine and result with
        // the first, so it also shows whether anything left over does harm.
        for (const bool with_matcher : {true, false}) {
            const summarizer_name_sources sources{with_matcher ? r.matcher : nullptr, r.patterns, r.tokenizer,
                                                  context, engine, result};
            // This pass takes the whole document and must come before the sentences are rebuilt,
            // since they draw on the names it collects.
            if (pre_post_process_summarizer_internal(&state, document, &sources) != 1)
                continue;
            // Length is compared only in the round without the matcher, because putting a name in
            // place of a pronoun can rightly make a sentence longer.
            for (uint32_t i = 0; i < state.nb_sentences; i++)
                if (post_process_summarizer_internal(line, &state, i, &sources) == 1 && !with_matcher &&
                    last_c_d_string(line) > std::strlen(get_at_d_strings(nullptr, state.sentences, i)))
                    __builtin_trap();   // without names a rebuilt sentence only loses blanks
        }
    }
    // Only what belongs to this input is released; the shared resources stay for the next one.
    free_d_string(line);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    rm_tx_context(context, 0);
    rm_hash_string(state.names, 0);
    rm_d_strings(state.sentences, 0);
    return 0;
}

QV_FUZZ_SEEDS(summarizer_names)
{
    // "John Smith" and "Mary Jones" are in the longer list, "Smith" alone in the short one. The
    // others give pronouns, an entity without its semicolon, stray signs and an empty document.
    for (const char *text : {"John Smith founded the firm. Later he sold it. Smith retired.",
                             "Mary Jones chairs the board. Then she spoke and he listened. She left.",
                             "Mary and Smith argued. Afterwards he apologised. Fish &amp; chips &amp",
                             "& ; . he he. Smith Smith.", ""})
        sink.add(text);
}
