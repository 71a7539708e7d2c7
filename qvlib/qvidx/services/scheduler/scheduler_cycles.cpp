// The build cycles, the daily merge, the rolling restart of the query servers and the main
// loop of the scheduler. Every step that stands on a command's output goes on only when the
// command succeeded and its files are there, so a failed build leaves the served files as
// they were.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "qvidx/services/scheduler/scheduler.h"
#include "qvstd/pup_exception.h"

namespace {

std::string build_file(const scheduler *s, const std::string &name) { return s->home_dir + "/gindex/build/" + name; }
std::string live_file(const scheduler *s, const std::string &name) { return s->home_dir + "/gindex/live/" + name; }
std::string p(const scheduler *s, const char *suffix) { return s->prefix + suffix; }

bool present(const std::string &path) { return file_present_scheduler(path.c_str()) != 0; }

bool openable(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int gindex(scheduler *s, const std::vector<std::string> &args)
{
    return system_scheduler(s, "gindex/build", "_gindex", args);
}

int link_build(scheduler *s, const std::string &from, const std::string &to)
{
    return copy_scheduler(build_file(s, from).c_str(), build_file(s, to).c_str(), s);
}
int link_live(scheduler *s, const std::string &from, const std::string &to)
{
    return copy_scheduler(build_file(s, from).c_str(), live_file(s, to).c_str(), s);
}
int move_build(scheduler *s, const std::string &from, const std::string &to)
{
    return move_scheduler(build_file(s, from).c_str(), build_file(s, to).c_str(), s);
}

// A command that succeeded without writing what it should have is as good as failed.
int missing_output(scheduler *s, const std::string &name)
{
    log_scheduler(s, "missing output: " + build_file(s, name));
    QV_RAISE(QV_ERR_ERROR, "scheduler: the command left no %s\n", name.c_str());
    return 0;
}

// Moves each pair once every source is there: an index whose .idx is new and whose .td is
// old would be corrupt, so a missing part moves nothing.
int move_outputs(scheduler *s, std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    for (const auto &[from, to] : pairs)
        if (!present(build_file(s, p(s, from))))
            return missing_output(s, p(s, from));
    for (const auto &[from, to] : pairs)
        if (!move_build(s, p(s, from), p(s, to)))
            return missing_output(s, p(s, from));
    return 1;
}

int build_documents(scheduler *s, const char *suffix, bool with_alph)
{
    std::vector<std::string> args = {"-build", "-prefix", p(s, suffix), "-flatsite", p(s, ".doc.add"),
                                     "-doc_start", "FLATSITE_START", "-doc_end", "FLATSITE_END",
                                     "-url_start", "DB_DOC_URL=", "-url_end", "",
                                     "-type_start", "DB_DOC_TYPE=", "-type_end", "",
                                     "-ext", s->doc_type, "-config", s->home_dir + "/config/field.txt"};
    if (with_alph) {
        args.push_back("-alph");
        args.push_back("./master.alph");
    }
    args.push_back("-notrace");
    args.push_back("-op");
    if (!gindex(s, args))
        return 0;
    for (const char *part : {".idx", ".td", ".alph"})
        if (!present(build_file(s, p(s, suffix) + part)))
            return missing_output(s, p(s, suffix) + part);
    return 1;
}

int reverse_and_map(scheduler *s)
{
    if (!gindex(s, {"-reverse", "-prefix", s->prefix, "-newprefix", p(s, ".rev"), "-op"}) ||
        !gindex(s, {"-create_mmap", "-prefix", p(s, ".rev"), "-op"}))
        return 0;
    for (const char *part : {".rev.sidx", ".rev.td"})
        if (!present(build_file(s, p(s, part))))
            return missing_output(s, p(s, part));
    return 1;
}

// Serves the main index alone: both servers stopped, its live files linked, both started.
int serve_main_index(scheduler *s)
{
    stop_query_server_scheduler(s, 0);
    stop_query_server_scheduler(s, 1);
    link_live(s, "master.alph", p(s, ".alph"));
    link_live(s, p(s, ".rev.sidx"), p(s, ".sidx"));
    link_live(s, p(s, ".rev.td"), p(s, ".td"));
    for (const char *n : {".aux1", ".aux2"})
        for (const char *part : {".idx", ".td", ".alph"})
            remove_scheduler(live_file(s, p(s, n) + part).c_str());
    const int first = start_query_server_scheduler(s, 0, 0);
    return start_query_server_scheduler(s, 1, 0) && first;
}

int rolling_restart(scheduler *s, bool with_aux)
{
    int ok = 1;
    for (int which = 0; which < 2; ++which) {
        if (which == 1)
            wait_scheduler(s, s->server_start_interval);
        stop_query_server_scheduler(s, which);
        if (with_aux) {
            const std::string aux = p(s, which == 0 ? ".aux1" : ".aux2");
            link_live(s, "master.alph", aux + ".alph");
            link_live(s, p(s, ".aux.idx"), aux + ".idx");
            link_live(s, p(s, ".aux.td"), aux + ".td");
        }
        ok = start_query_server_scheduler(s, which, with_aux ? 1 : 0) && ok;
    }
    return ok;
}

// The new patch of P.rev joins the standing one (the new one's runs win) and is served.
int bring_in_patch(scheduler *s)
{
    if (present(build_file(s, p(s, ".rev.mip")))) {
        if (!present(build_file(s, p(s, ".mip")))) {
            move_build(s, p(s, ".rev.mip"), p(s, ".mip"));
        } else {
            if (!gindex(s, {"-union_patch", "-prefix", s->prefix, "-prefix2", p(s, ".rev"), "-newprefix",
                            p(s, ".umip")}))
                return 0;
            if (present(build_file(s, p(s, ".umip.mip"))))
                move_build(s, p(s, ".umip.mip"), p(s, ".mip"));
        }
    }
    link_live(s, p(s, ".mip"), p(s, ".mip"));
    return 1;
}

// Boolean term changes of the aux index.
int aux_boolean_changes(scheduler *s)
{
    if (!gindex(s, {"-add_del_bool", "-prefix", p(s, ".aux"), "-newprefix", p(s, ".aux.bln"), "-add",
                    p(s, ".bln.add"), "-del", p(s, ".bln.del")}) ||
        (!present(build_file(s, p(s, ".aux.bln.alph"))) && !missing_output(s, p(s, ".aux.bln.alph"))) ||
        !move_outputs(s, {{".aux.bln.idx", ".aux.idx"}, {".aux.bln.td", ".aux.td"}}))
        return 0;
    link_build(s, p(s, ".aux.bln.alph"), "master.alph");
    link_build(s, p(s, ".aux.bln.alph"), p(s, ".alph"));
    move_build(s, p(s, ".aux.bln.alph"), p(s, ".aux.alph"));
    return 1;
}

// Boolean term changes of the main index, as a patch of P.rev.
int main_boolean_changes(scheduler *s)
{
    if (!gindex(s, {"-build_patch", "-mmap", "2", "-prefix", p(s, ".rev"), "-del_bln", p(s, ".bln.del"),
                    "-add_bln", p(s, ".bln.add"), "-config", s->home_dir + "/config/field.txt"}) ||
        !bring_in_patch(s))
        return 0;
    link_build(s, p(s, ".rev.alph"), "master.alph");
    link_build(s, p(s, ".rev.alph"), p(s, ".alph"));
    return 1;
}

// Boolean term changes; with all clear only those against the main index (after the init
// cycle). The aux and the main index are changed apart: one failing keeps the other's changes.
int boolean_changes(scheduler *s, bool all)
{
    int ok = 1;
    if (all && present(build_file(s, p(s, ".aux.idx"))))
        ok = aux_boolean_changes(s);
    if (present(build_file(s, p(s, ".rev.idx"))) && !main_boolean_changes(s))
        ok = 0;
    link_live(s, "master.alph", p(s, ".alph"));
    return ok;
}

int deletions(scheduler *s)
{
    int ok = 1;
    if (present(build_file(s, p(s, ".aux.idx"))) &&
        (!gindex(s, {"-disable", "-prefix", p(s, ".aux"), "-newprefix", p(s, ".aux.dis"), "-list",
                     p(s, ".doc.del"), "-config", s->home_dir + "/config/field.txt"}) ||
         !gindex(s, {"-delete_disabled", "-prefix", p(s, ".aux.dis"), "-newprefix", p(s, ".aux.del")}) ||
         !move_outputs(s, {{".aux.del.idx", ".aux.idx"}, {".aux.del.td", ".aux.td"}})))
        ok = 0;
    if (present(build_file(s, p(s, ".rev.idx"))) &&
        (!gindex(s, {"-build_patch", "-mmap", "2", "-prefix", p(s, ".rev"), "-del_doc", p(s, ".doc.del"),
                     "-config", s->home_dir + "/config/field.txt"}) ||
         !bring_in_patch(s)))
        ok = 0;
    return ok;
}

int take_event_database(scheduler *s)
{
    if (!lock_db_scheduler(s))
        return 0;
    const std::string db = s->home_dir + "/updater/" + p(s, ".db");
    const int n = next_backup_scheduler(s);
    const std::string backup = s->home_dir + "/backup/" + s->prefix + "." + std::to_string(n) + ".db";
    int ok = copy_scheduler(db.c_str(), backup.c_str(), s);
    if (ok)
        s->backup_counter = n + 1;
    // Without its backup the database stays with the updater for the next pass.
    ok = ok && move_scheduler(db.c_str(), build_file(s, p(s, ".db")).c_str(), s);
    unlock_db_scheduler(s);
    return ok;
}

int updates(scheduler *s)
{
    if (!take_event_database(s))
        return 0;
    // Change files of an earlier database must not be applied a second time: all four go.
    for (const char *name : {".doc.del", ".doc.add", ".bln.del", ".bln.add"})
        remove_scheduler(build_file(s, p(s, name)).c_str());
    if (!system_scheduler(s, "gindex/build", "_feedconv", {"-db_prefix", s->prefix}))
        return 0;
    // The change files of this database are gone by the next pass, so a step that fails
    // (logged and raised) must not cost the others their changes: each still runs.
    int ok = 1;
    const bool bln = present(build_file(s, p(s, ".bln.del"))) || present(build_file(s, p(s, ".bln.add")));
    if (bln && !boolean_changes(s, true))
        ok = 0;
    if (present(build_file(s, p(s, ".doc.del"))) && !deletions(s))
        ok = 0;
    if (!present(build_file(s, p(s, ".doc.add"))))
        return ok;
    if (present(build_file(s, "master.alph")))
        s->alph_known = 1;
    if (s->alph_known) {
        const int built = openable(build_file(s, p(s, ".aux.idx"))) ? do_regular_cycle_scheduler(s)
                                                                    : do_first_cycle_scheduler(s);
        return built && ok;
    }
    if (!do_init_cycle_scheduler(s))
        return 0;
    // The main index now stands: its Boolean term changes become its first patch.
    if (bln && !boolean_changes(s, false))
        ok = 0;
    return ok;
}

}   // namespace

int do_init_cycle_scheduler(scheduler *s)
{
    if (!build_documents(s, "", false))
        return 0;
    link_build(s, p(s, ".alph"), "master.alph");
    return reverse_and_map(s) && serve_main_index(s);
}

int do_first_cycle_scheduler(scheduler *s)
{
    if (!build_documents(s, ".aux", true))
        return 0;
    link_build(s, p(s, ".aux.alph"), "master.alph");
    return rolling_restart(s, true);
}

int do_regular_cycle_scheduler(scheduler *s)
{
    if (!build_documents(s, ".aux1", true))
        return 0;
    link_build(s, p(s, ".aux1.alph"), "master.alph");
    if (!gindex(s, {"-union", "-prefix", p(s, ".aux"), "-prefix2", p(s, ".aux1"), "-newprefix", p(s, ".aux2"),
                    "-alph", "master.alph", "-op"}) ||
        !move_outputs(s, {{".aux2.idx", ".aux.idx"}, {".aux2.td", ".aux.td"}}))
        return 0;
    for (const char *name : {".aux2.alph", ".aux1.td", ".aux1.idx", ".aux1.alph"})
        remove_scheduler(build_file(s, p(s, name)).c_str());
    return rolling_restart(s, true);
}

int daily_merge_scheduler(scheduler *s)
{
    bool work = false;
    if (present(build_file(s, p(s, ".mip")))) {
        if (!gindex(s, {"-reverse_patch", "-prefix", s->prefix, "-newprefix", p(s, ".rev_patch")}) ||
            !gindex(s, {"-apply_patch", "-prefix", s->prefix, "-prefix2", p(s, ".rev_patch"), "-newprefix",
                        p(s, ".app_patch")}))
            return 0;
        // The patch is dropped only once the patched index stands in its place, both parts.
        for (const char *part : {".app_patch.td", ".app_patch.idx"})
            if (!present(build_file(s, p(s, part))))
                return missing_output(s, p(s, part));
        if (!link_build(s, p(s, ".app_patch.td"), p(s, ".td")) || !link_build(s, p(s, ".app_patch.idx"), p(s, ".idx")))
            return 0;
        for (const char *name : {".mip", ".rev.mip", ".rev_patch.mip"})
            remove_scheduler(build_file(s, p(s, name)).c_str());
        remove_scheduler(live_file(s, p(s, ".mip")).c_str());
        work = true;
    }
    if (openable(build_file(s, p(s, ".aux.idx")))) {
        if (!gindex(s, {"-union", "-prefix", s->prefix, "-prefix2", p(s, ".aux"), "-newprefix", p(s, ".uni"),
                        "-alph", "master.alph", "-op"}) ||
            !move_outputs(s, {{".uni.idx", ".idx"}, {".uni.td", ".td"}}))
            return 0;
        for (const char *name : {".aux.idx", ".aux.td", ".aux.alph"})
            remove_scheduler(build_file(s, p(s, name)).c_str());
    } else if (!work) {
        return 1;
    }
    return reverse_and_map(s) && serve_main_index(s);
}

int pass_scheduler(scheduler *s)
{
    const time_t start = now_scheduler(s);
    struct tm local;
    localtime_r(&start, &local);
    if (local.tm_mday != s->last_day) {
        s->last_day = local.tm_mday;
        s->done_today = 0;
    }
    const int second_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    int ok = 1;
    if (!s->done_today && second_of_day >= s->daily_cycle_time) {
        s->done_today = 1;
        ok = daily_merge_scheduler(s);
    } else if (present(s->home_dir + "/updater/" + p(s, ".db"))) {
        ok = updates(s);
    } else if (present(live_file(s, p(s, ".sidx")))) {
        ok = rolling_restart(s, present(build_file(s, p(s, ".aux.idx"))));
    }
    const time_t spent = now_scheduler(s) - start;
    if (spent < s->cycle_interval)
        wait_scheduler(s, static_cast<int>(s->cycle_interval - spent));
    return ok;
}

void start_server_scheduler(scheduler *s)
{
    // A failed step is in the log and the next pass tries again: it must not end the service.
    for (;;) {
        qv_error_trap trap = {};
        set_qv_error_trap(&trap);
        pass_scheduler(s);
        unset_qv_error_trap(&trap);
    }
}
