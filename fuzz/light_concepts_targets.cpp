// Light concepts from outside bytes: the first byte chooses the stream record
// (read_light_concepts) or a file (load_light_concepts); what reads extracts from a fixed
// text. A second target reads outside text as configuration lines and builds them. Seeds:
// the writer's record of a small object with phrases and expressions, that record cut in
// half, its file with the header, and a few configuration lines.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// Checks light concepts objects by running each one over the same short text and trapping on a
// match that falls outside it. The objects reach that check either from a saved form or from a
// builder filled with entries, and the builder path has a fixed order: tokenizer first, then
// entries, then the build. The seeds for the saved form come from a sample object made by the same
// builder calls. Objects are made and removed within one call, so inputs share the text and the
// registered kinds but no builder or result.
const char kText[] = "New York in 1999, new york and \xE9\xFF York";

// The two high bytes, the comma and the spaces of the text are outside this set, so words there
// are letters and digits alone. The caller owns the tokenizer until a builder takes it.
tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// Every row must lie inside the text with its tokens in order.
void exercise(const light_concepts *lc)
{
    // One results object and one engine serve both flag values, so the second extraction also runs
    // on state left by the first.
    light_concepts_results *r = init_light_concepts_results();
    light_concepts_engine *e = init_light_concepts_engine();
    if (r != nullptr && e != nullptr)
        for (int flag : {0, 1}) {
            // A failed extraction leaves no rows worth checking, so the other flag is still tried.
            if (extract_light_concepts(r, kText, lc, e, flag) != 1)
                continue;
            for (uint32_t i = 0; i < r->nb_matches; i++) {
                const int32_t start = get_at_dl_tab(r->start_offset, i), end = get_at_dl_tab(r->end_offset, i);
                // End offsets are inclusive: the text has 38 bytes, so "New York" at its start is
                // 0 to 7 and the last allowed end is 37. The sign tests come first, so the cast
                // never sees a negative end.
                if (start < 0 || end < start || static_cast<size_t>(end) >= sizeof kText - 1)
                    __builtin_trap();
            }
        }
    rm_light_concepts_engine(e, 0);
    rm_light_concepts_results(r, 0);
}

light_concepts *sample()
{
    light_concepts_builder *b = init_light_concepts_builder();
    light_concepts_builder_engine *e = init_light_concepts_builder_engine();
    tokenizer_o *tk = word_tokenizer();
    light_concepts *lc = nullptr;
    if (b != nullptr && e != nullptr && tk != nullptr) {
        // From here the tokenizer goes with the builder; it is removed by hand only in the branch
        // where no builder took it.
        set_tkzo_light_concepts_builder(b, tk);
        add_classifier_entry_light_concepts_builder(b, "City", "New York");
        // The same phrase under a second name, and then its last word alone, give entries that
        // share text and overlap.
        add_classifier_entry_light_concepts_builder(b, "Place", "New York");
        add_classifier_entry_light_concepts_builder(b, "Place", "York");
        add_regex_entry_light_concepts_builder(b, "Year", "19[0-9][0-9]");
        add_regex_entry_light_concepts_builder(b, "City", "[Nn]ew [Yy]ork");
        lc = build_from_builder_light_concepts(b, e);
    } else {
        rm_tokenizer_o(tk, 0);
    }
    rm_light_concepts_builder_engine(e, 0);
    rm_light_concepts_builder(b, 0);
    return lc;
}

}  // namespace

QV_FUZZ_TARGET(light_concepts)
{
    // The fuzzer's start-up registers other kinds but not the tokenizer ones, which a record
    // holding a tokenizer needs before it is read.
    register_qvtkzo_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    light_concepts *lc = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_light_concepts(in); },
        [](const char *path) { return load_light_concepts(path); });
    if (lc != nullptr) {
        exercise(lc);
        rm_light_concepts(lc, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(light_concepts)
{
    register_qvtkzo_kinds();
    if (light_concepts *lc = sample()) {
        const std::string record = bytes_written([lc](FILE *f) { return write_light_concepts(f, lc) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));
        sink.add(selected(1, bytes_written([lc](FILE *f) {
                              // The type header must precede the record, and a failed header write
                              // stops the record from being written.
                              return write_file_type(f, 1, LIGHT_CONCEPTS_TYPE) == 1 && write_light_concepts(f, lc) == 1;
                          })));
        rm_light_concepts(lc, 0);
    }
}

// Outside text as configuration lines, built as the file reader builds them.
QV_FUZZ_TARGET(light_concepts_config)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    light_concepts_builder *b = init_light_concepts_builder();
    light_concepts_builder_engine *e = init_light_concepts_builder_engine();
    tokenizer_o *tk = word_tokenizer();
    if (b != nullptr && e != nullptr && tk != nullptr) {
        set_tkzo_light_concepts_builder(b, tk);
        size_t at = 0;
        // With "<=" the empty piece after a final newline is also parsed: for "a\n" the lines are
        // "a" and "", and an empty input gives one empty line.
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            int kind = 0;
            char *name = nullptr, *value = nullptr;
            // The line is passed as a C string, so a NUL byte in the input ends it early.
            if (parse_conf_file_line_light_concepts(&kind, &name, &value, line.c_str()) == 0)
                continue;
            if (kind == LIGHT_CONCEPTS_CLASSIFIER)
                add_classifier_entry_light_concepts_builder(b, name, value);
            else
                add_regex_entry_light_concepts_builder(b, name, value);
            // Both strings are released before the build below, so the builder's entries must not
            // depend on them.
            qv_free(name);
            qv_free(value);
        }
        if (light_concepts *lc = build_from_builder_light_concepts(b, e)) {
            exercise(lc);
            rm_light_concepts(lc, 0);
        }
    } else {
        rm_tokenizer_o(tk, 0);
    }
    rm_light_concepts_builder_engine(e, 0);
    rm_light_concepts_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(light_concepts_config)
{
    sink.add("CLASSIFIER:City:New York\nCLASSIFIER:Place:New York\nREGEX:Year:19[0-9][0-9]\nnoise\n");
    // One expression contains another under the same name, one has an unclosed parenthesis, and
    // the last line has an empty name.
    sink.add("REGEX:K:xaby\nREGEX:K:ab\nREGEX:L:(ab\nCLASSIFIER::York\n");
}
