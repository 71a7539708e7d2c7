// Natural-language time from outside bytes: the first byte chooses the stream record
// (read_nl_time) or a file with its header (load_nl_time); what reads answers a few day and
// time strings at a fixed clock and is written again. A second target reads outside text as
// configuration lines whose paths are replaced by prepared part files (a fact engine, a
// classifier, a cut file, a missing one), chosen by the path's first byte. Seeds: the
// writer's record of an object with every part, that record cut in half, its file, an empty
// object, and a few configuration lines.
#include <cstdio>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/nl_time/nl_time.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvzp/qv_time.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void prepare()
{
    qv_fuzz::quiet_errors();
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    register_qvltk_kinds();
    set_trace_build_classifier(0);
    set_no_dicnum_trace(1);
}

void exercise(const nl_time *object)
{
    nl_time_engine *engine = init_nl_time_engine();
    nl_time_query *query = init_nl_time_query();
    nl_time_result *result = init_nl_time_result();
    if (engine != nullptr && query != nullptr && result != nullptr) {
        set_clock_nl_time_query(query, 1798731000, "GMT");
        for (const char *day : {"", "tomorrow", "12/25/2024", "next friday"})
            for (const char *time : {"", "4", "at 5"}) {
                clear_nl_time_query(query);
                if (*day != '\0')
                    set_day_string_nl_time_query(query, day);
                if (*time != '\0')
                    set_time_string_nl_time_query(query, time);
                if (get_time_nl_time(result, query, object, engine) == 1 && get_qv_time_nl_time_result(result) == nullptr)
                    __builtin_trap();   // success always gives a time
            }
    }
    rm_nl_time_result(result, 0);
    rm_nl_time_query(query, 0);
    free_nl_time_engine(engine);
}

classifier *norm(const char *keys)
{
    qv_fuzz::TextFile file(keys);
    return build_classifier_with_exact_strings(file.path(), '/', ',', 0);
}

lei *small_lei()
{
    lei *e = init_lei();
    if (e != nullptr && (e->ssem_db = init_ssem_db()) != nullptr) {
        const uint32_t id = add_concept_ssem_db(e->ssem_db, "when");
        add_predicate_ssem_db(e->ssem_db, "tomorrow", 1, &id);
        e->ssem_db->count++;
    }
    return e;
}

// Every part present.
nl_time *sample()
{
    nl_time *t = init_nl_time();
    if (t == nullptr)
        return nullptr;
    if ((t->day_lei = small_lei()) != nullptr)
        t->day_lei->count++;
    if ((t->time_lei = small_lei()) != nullptr)
        t->time_lei->count++;
    if ((t->day_norm = norm("NUMDAY|5th,5\nWEEKDAY|friday,4\n")) != nullptr)
        inc_refcount_classifier(t->day_norm);
    if ((t->time_norm = norm("4,4:00\n4:00pm,16:00\n")) != nullptr)
        inc_refcount_classifier(t->time_norm);
    return t;
}

std::string record_of(const nl_time *t)
{
    return bytes_written([t](FILE *f) { return write_nl_time(f, t) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(nl_time)
{
    prepare();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    nl_time *t = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_nl_time(in); }, [](const char *path) { return load_nl_time(path); });
    if (t != nullptr) {
        exercise(t);
        qv_fuzz::reread_or_trap(record_of(t), [](FILE *in) { return read_nl_time(in); },
                                rm_nl_time);
        rm_nl_time(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(nl_time)
{
    prepare();
    if (nl_time *t = sample()) {
        const std::string record = record_of(t);
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));
        sink.add(selected(1, bytes_written([t](FILE *f) {
                              return write_file_type(f, 1, NL_TIME_TYPE) == 1 && write_nl_time(f, t) == 1;
                          })));
        rm_nl_time(t, 0);
    }
    if (nl_time *empty = init_nl_time()) {
        sink.add(selected(0, record_of(empty)));
        rm_nl_time(empty, 0);
    }
}

// Outside text as configuration lines; each line's path names one of the prepared files.
QV_FUZZ_TARGET(nl_time_config)
{
    prepare();
    // The part files' bytes, made once.
    static const std::pair<std::string, std::string> parts = [] {
        std::pair<std::string, std::string> made;
        if (nl_time *t = sample()) {
            made.first = bytes_written([t](FILE *f) { return savef_lei(f, t->day_lei) == 1; });
            made.second = qv_fuzz::file_written([t](const char *p) { return save_classifier(p, t->day_norm) == 1; });
            rm_nl_time(t, 0);
        }
        return made;
    }();
    const std::string &lei_bytes = parts.first, &cl_bytes = parts.second;
    const std::string cut = lei_bytes.substr(0, lei_bytes.size() / 2);
    qv_fuzz::TextFile lei_file(lei_bytes), cl_file(cl_bytes), cut_file(cut);
    const std::string paths[4] = {lei_file.path(), cl_file.path(), cut_file.path(), std::string(lei_file.path()) + ".none"};
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string conf;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            conf += line + "\n";
            continue;
        }
        const unsigned char pick = colon + 1 < line.size() ? static_cast<unsigned char>(line[colon + 1]) : 0;
        conf += line.substr(0, colon + 1) + paths[pick % 4] + "\n";
    }
    qv_fuzz::TextFile conf_file(conf);
    if (nl_time *built = build_from_conf_nl_time(conf_file.path())) {
        exercise(built);
        rm_nl_time(built, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(nl_time_config)
{
    sink.add("DAY_LEI:0\nNORM_DAY:1\nTIME_LEI:0\nNORM_TIME:1\n");
    sink.add("DAY_LEI:2\nDAY_LEI:0\nNORM_DAY:0\nTIME_LEI:3\nnoise\n# comment\n");
}
