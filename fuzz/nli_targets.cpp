// The command interface from outside bytes (the record or a whole file), then asked for a
// plan; and outside sentences parsed with the built-in dialogue grammar.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/nli/nli.h"
#include "qvstd/binio.h"

using qv_fuzz::bytes_written;
using qv_fuzz::read_stream_or_file;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

const char *const kSentences[] = {
    "UAV 1, this is Parent.", "Go ahead, UAV 1.", "UAV 1 RTB", "What is your current status UAV 1?",
    "Add New Mission Task Proceed to location Bravo 2 in Minimum Fuel After task complete wait for further "
    "instructions",
    "Parent, out."};

void run_sentences(const nli *n, nli_engine *e)
{
    nli_plan *plan = init_nli_plan();
    nli_user_state *state = init_nli_user_state();
    for (const char *sentence : kSentences)
        generate_simple_plan_nli(plan, sentence, state, e, n);
    release_all_commands_nli_engine(e);
    rm_nli_user_state(state, 0);
    rm_nli_plan(plan, 0);
}

}  // namespace

QV_FUZZ_TARGET(nli)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    nli *n = read_stream_or_file(s, [](FILE *f) { return read_nli(f); }, [](const char *path) { return load_nli(path); });
    if (n == nullptr)
        return 0;
    if (nli_engine *e = init_nli_engine()) {
        run_sentences(n, e);
        rm_nli_engine(e, 0);
    }
    (void)bytes_written([&](FILE *f) { return write_nli(f, n) == 1; });
    rm_nli(n, 0);
    return 0;
}

QV_FUZZ_SEEDS(nli)
{
    nli_engine *e = init_nli_engine();
    nli *n = create_simple_nli(e);
    if (n != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_nli(f, n) == 1; })));
        sink.add(selected(1, bytes_written([&](FILE *f) {
                              return write_file_type(f, 1, NLI_TYPE) == 1 && write_nli(f, n) == 1;
                          })));
    }
    nli *empty = init_nli();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_nli(f, empty) == 1; })));
    rm_nli(empty, 0);
    rm_nli(n, 0);
    rm_nli_engine(e, 0);
}

// Whatever the sentence, the parse ends with a plan of at most one command, and replies
// are made for the command it gives.
QV_FUZZ_TARGET(nli_sentence)
{
    nli_engine *e = init_nli_engine();
    nli *n = create_simple_nli(e);
    if (n != nullptr) {
        const std::string sentence(reinterpret_cast<const char *>(data), size);
        nli_plan *plan = init_nli_plan();
        nli_user_state *state = init_nli_user_state();
        if (generate_simple_plan_nli(plan, sentence.c_str(), state, e, n) == 1) {
            int32_t code = 0;
            get_command_nli_plan(&code, nullptr, nullptr, nullptr, 0, plan);
            const double args[NLI_NB_ARGUMENTS] = {106, 202, 1, 2, 0, 301, 4, 0};
            int32_t conv = get_conv_on_nli_user_state(state);
            get_sentence_nli_command(nullptr, code, NLI_NB_ARGUMENTS, args, &conv);
        }
        rm_nli_user_state(state, 0);
        rm_nli_plan(plan, 0);
    }
    rm_nli(n, 0);
    rm_nli_engine(e, 0);
    return 0;
}

QV_FUZZ_SEEDS(nli_sentence)
{
    for (const char *sentence : kSentences)
        sink.add(std::string(sentence));
    sink.add(std::string("Change Mission Task Proceed to location Charlie 9 in Minimum Fuel"));
}
