// Semantic databases from outside bytes: the first byte chooses the stream record
// (read_ssem_db), a database file (load_ssem_db) or the text form (build_ssem_db); what
// reads answers every query, is printed, and is written again. Seeds: the writer's record in
// each version, the record cut in half, the file and the text the sample was built from.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/ssem_db/ssem_db.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kText[] =
    "CONCEPT:Person\nCONCEPT:City\nCONCEPT:Company\nRELTYPE:bornIn:Person:City\nRELPRIORITY:5\n"
    "RELTYPE:worksFor:Person:Company\nRELTYPE:empty:\nRELPRIORITY:7\nRELTYPE:bornIn:City:Person\n";

// Every answer must stay inside the database: argument ids name concepts.
void exercise(ssem_db *db)
{
    d_string *name = init_d_string(16);
    if (name == nullptr)
        return;
    const uint32_t n = get_nb_predicates_ssem_db(db);
    for (uint32_t p = 0; p <= n; p++) {
        get_predicate_name_ssem_db(name, p, db);
        get_predicate_priority_ssem_db(db, p);
        get_predicate_active_status_ssem_db(db, p);
        const uint32_t k = get_predicate_nb_args_ssem_db(p, db);
        for (uint32_t i = 0; i < k; i++)
            if (get_concept_name_ssem_db(name, get_predicate_concept_id_ssem_db(p, i, db), db) != 1)
                __builtin_trap();
        if (p < n && get_predicate_concept_id_ssem_db(p, k, db) != QV_END_OF_LIST)
            __builtin_trap();
    }
    free_d_string(name);
    FILE *sink = fopen("/dev/null", "wb");
    if (sink != nullptr) {
        display_ssem_db(sink, db);
        write_ssem_db(sink, db);
        fclose(sink);
    }
}

}  // namespace

QV_FUZZ_TARGET(ssem_db)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    const unsigned which = s.which;
    ssem_db *db = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_ssem_db(in); },
        [which](const char *path) { return which == 1 ? load_ssem_db(path) : build_ssem_db(path); });
    if (db != nullptr) {
        exercise(db);
        rm_ssem_db(db, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(ssem_db)
{
    char dir[] = "/tmp/qv_ssem_db.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    const std::string path = std::string(dir) + "/db.txt";
    FILE *out = fopen(path.c_str(), "wb");
    if (out != nullptr) {
        fputs(kText, out);
        fclose(out);
    }
    ssem_db *db = build_ssem_db(path.c_str());
    remove(path.c_str());
    rmdir(dir);
    sink.add(selected(2, kText));
    if (db == nullptr)
        return;
    const int32_t previous = get_qv_write_time_stamp();
    for (int32_t date : {0, 20060101, 20040101}) {
        set_qv_write_time_stamp(date);
        const std::string record = bytes_written([db](FILE *f) { return write_ssem_db(f, db) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));
    }
    set_qv_write_time_stamp(previous);
    sink.add(selected(1, bytes_written([db](FILE *f) {
                          return write_file_type(f, 1, SSEM_DB_TYPE) == 1 && write_ssem_db(f, db) == 1;
                      })));
    rm_ssem_db(db, 0);
}
