// Question-analysis objects from outside bytes: the first byte chooses the stream record
// (read_dqa) or a file with its header (load_dqa); what reads analyses a fixed question and
// writes again, and the writer's bytes must read back. A second target reads outside text as
// pattern lines and as a builder configuration. Seeds: the writer's records of an object
// with a pattern table, with an empty fact engine too, and without parts, one cut in half,
// and its file.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtcat/dqa/dqa.h"
#include "qvtcat/dqa/dqa_builder.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void register_kinds()
{
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    register_qvltk_kinds();
}

// The frozen table of the pattern lines of text, count 0; null when none could be made.
static_hash_string *patterns_of(const std::string &text)
{
    hash_string *table = init_hash_string(DQA_PATTERN_BUCKETS, 1);
    if (table == nullptr)
        return nullptr;
    bool ok = true;
    for (size_t at = 0; ok && at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        ok = add_pattern_line_dqa_builder(table, text.substr(at, end - at).c_str()) == 1;
        at = end + 1;
    }
    static_hash_string *frozen = ok ? hash_string_to_static_hash_string(table) : nullptr;
    free_hash_string(table);
    return frozen;
}

void exercise(const dqa *object)
{
    dqa_engine *engine = init_dqa_engine();
    d_string *out = init_d_string(16);
    if (engine != nullptr && out != nullptr)
        analyze_string_to_string_dqa(out, "who bought $X \"and\" {what}?", object, engine);
    free_d_string(out);
    rm_dqa_engine(engine, object, 0);
    const std::string again = bytes_written([object](FILE *f) { return write_dqa(f, object) == 1; });
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_dqa, rm_dqa);
}

}  // namespace

QV_FUZZ_TARGET(dqa)
{
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    dqa *object = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_dqa(in); }, [](const char *path) { return load_dqa(path); });
    if (object != nullptr) {
        exercise(object);
        rm_dqa(object, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(dqa)
{
    register_kinds();
    dqa *object = init_dqa();
    if (object == nullptr)
        return;
    const auto record = [object] { return bytes_written([object](FILE *f) { return write_dqa(f, object) == 1; }); };
    sink.add(selected(0, record()));
    if ((object->patterns = patterns_of("purchase:(AND,$BUYER,$PRODUCT)\nsell:a:b\n")) != nullptr)
        object->patterns->count++;
    sink.add(selected(0, record()));
    if ((object->engine = init_lei()) != nullptr)
        object->engine->count++;
    const std::string whole = record();
    sink.add(selected(0, whole));
    sink.add(selected(0, whole.substr(0, whole.size() / 2)));
    sink.add(selected(1, bytes_written([object](FILE *f) {
                          return write_file_type(f, 1, DQA_TYPE) == 1 && write_dqa(f, object) == 1;
                      })));
    rm_dqa(object, 0);
}

// Outside text as pattern lines, frozen and asked; and as a builder configuration.
QV_FUZZ_TARGET(dqa_patterns)
{
    const std::string text = qv_fuzz::text_of(data, size);
    if (static_hash_string *table = patterns_of(text)) {
        d_string *value = init_d_string(16);
        if (value != nullptr)
            get_string_static_hash_string(value, text.substr(0, text.find(':')).c_str(), table);
        free_d_string(value);
        rm_static_hash_string(table, 0);
    }
    qv_fuzz::TempFile config(data, size);
    if (config.ok())
        rm_dqa_builder(make_from_config_file_dqa_builder(config.path()), 0);
    return 0;
}

QV_FUZZ_SEEDS(dqa_patterns)
{
    sink.add("purchase:(AND,$BUYER,$PRODUCT)\n\nno colon\n:x\nsell:a:b:c\r\n");
    sink.add("LEI:engine.lei\nLEI_TAQA_PATTERNS:patterns.txt\r\nother\n");
}
