// Pattern data from outside bytes: the first byte chooses the stream record (read_tx_data)
// or a stand-alone file (load_tx_data). What reads is matched against a fixed text and must
// write back into bytes that read again. Seeds, from the writer: level data over a chain
// automaton and grammar data with its network and brackets, in every written version, cut
// in half, and as files.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvcjk_kinds();
}

void exercise(const tx_data *data)
{
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    if (engine != nullptr && result != nullptr && context != nullptr)
        match_analyze_tx_new(result, "we go to new york", data, context, engine, nullptr);
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
}

}  // namespace

QV_FUZZ_TARGET(tx_data_io)
{
    register_kinds();
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    tx_data *d = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_tx_data(in); }, [](const char *path) { return load_tx_data(path); });
    if (d == nullptr)
        return 0;
    exercise(d);
    const std::string again = bytes_written([d](FILE *f) { return write_tx_data(f, d) == 1; });
    qv_fuzz::reread_or_trap(again, read_tx_data, rm_tx_data);
    rm_tx_data(d, 0);
    return 0;
}

QV_FUZZ_SEEDS(tx_data_io)
{
    register_kinds();
    qv_fuzz::quiet_errors();
    for (tx_data *d : {tx_level_sample::go_data(true), tx_level_sample::go_grammar_data()}) {
        if (d == nullptr)
            continue;
        for (int32_t version = 6; version <= TX_DATA_VERSION; version++) {
            const std::string record =
                bytes_written([d, version](FILE *f) { return write_version_tx_data(f, d, version) == 1; });
            sink.add(selected(0, record));
            if (version == TX_DATA_VERSION)
                sink.add(selected(0, record.substr(0, record.size() / 2)));
        }
        sink.add(selected(1, bytes_written([d](FILE *f) { return savef_tx_data(f, d) == 1; })));
        rm_tx_data(d, 0);
    }
}
