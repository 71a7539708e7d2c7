// The -build run mode: build, then keep what the build is for: the builder state of a
// chunk-only build, the index with its memory images, or the index without the documents
// the build marked deleted. What the build reports goes through the diagnostics sink
// (standard error by default): progress (in place when the program says the diagnostics land
// on a terminal, or a line every 1000 documents with -log_level), the listed files it passed
// over and why, and a summary line once the index is saved.
#include "qvrux/rux_build_mode.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_build_report.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvrux/rux_io.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_file.h"
#include "zade/at_val.h"

namespace {

// The longest extension the mode puts after a prefix (".del.alph"), with room to spare.
constexpr size_t kLongestExtension = 16;
constexpr uint32_t kLinesEveryDocs = 1000;       // with -log_level: the cadence of the build log
constexpr uint32_t kLinesEveryMs = 10000;        // and of phases without documents
constexpr uint32_t kTerminalEveryMs = 500;       // the line a terminal shows is redrawn this often
const char *const kSkipCauses[RUX_SKIP_CAUSES] = {
    "extension not registered with -ext",   // RUX_SKIP_EXTENSION
    "missing or not readable",              // RUX_SKIP_UNREADABLE
    "could not be preprocessed or parsed",  // RUX_SKIP_UNPARSED
    "no text to index",                     // RUX_SKIP_EMPTY
};

double megabytes(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

// What the build reported, and how it is shown.
struct BuildScreen {
    bool terminal = false;     // progress redrawn in place
    bool lines = false;        // progress as lines
    bool showing = false;      // a redrawn line is on the terminal, not yet ended
    bool done = false;
    rux_build_report last{};   // the figures of the last report
    uint64_t bytes_hint = 0;   // the flatsite file's size, for collections that count no bytes

    // Ends a line redrawn in place, so what follows starts on a line of its own.
    void end_line()
    {
        if (showing)
            qv_diag_char(QV_DIAG_PROGRESS, '\n');
        showing = false;
    }
    uint64_t bytes() const { return last.bytes != 0 ? last.bytes : bytes_hint; }
    void progress(const rux_build_report &r)
    {
        if (!terminal && !lines)
            return;
        char line[200];
        if (r.phase == RUX_BUILD_READING) {
            const double mb = megabytes(r.bytes), rate = r.seconds > 0 ? mb / r.seconds : 0;
            std::snprintf(line, sizeof line, "Reading documents: %" PRIu64 ", %.1f MB, %.1f MB/s, %.1f s",
                          r.source_docs, mb, rate, r.seconds);
        } else if (r.phase == RUX_BUILD_MERGING) {
            std::snprintf(line, sizeof line, "Merging chunk files: %" PRIu64 " of %" PRIu64 ", %.1f s", r.done,
                          r.total, r.seconds);
        } else {
            std::snprintf(line, sizeof line, "Writing postings: %" PRIu64 " of %" PRIu64 " terms, %.1f s", r.done,
                          r.total, r.seconds);
        }
        if (terminal) {
            qv_diag(QV_DIAG_PROGRESS, "\r%s\033[K", line);
            showing = true;
        } else {
            qv_diag(QV_DIAG_PROGRESS, "%s\n", line);
        }
    }
    void skipped(const rux_build_skips &skips)
    {
        for (int32_t cause = 0; cause < RUX_SKIP_CAUSES; cause++) {
            const uint64_t n = skips.count[cause];
            if (n == 0)
                continue;
            std::string names;
            for (uint64_t i = 0; i < n && i < RUX_SKIP_NAMES_KEPT; i++)
                names += (i == 0 ? "" : ", ") + skips.first[cause][i];
            if (n > RUX_SKIP_NAMES_KEPT)
                names += ", ...";
            qv_diag(QV_DIAG_WARNING, "Skipped %" PRIu64 " %s of the list (%s): %s\n", n, n == 1 ? "file" : "files",
                    kSkipCauses[cause], names.c_str());
        }
    }
    void summary(const std::string &prefix) const
    {
        uint64_t index_bytes = 0;
        // Every file a build writes, of the index and of a builder state.
        for (const std::string &extension : extensions_of_pass_rux_index_files(RUX_PASS_ANY)) {
            struct stat status {};
            if (stat((prefix + extension).c_str(), &status) == 0 && S_ISREG(status.st_mode))
                index_bytes += static_cast<uint64_t>(status.st_size);
        }
        char text[80] = "";
        if (bytes() != 0)
            std::snprintf(text, sizeof text, ", %.1f MB (%.1f MB/s)", megabytes(bytes()),
                          last.seconds > 0 ? megabytes(bytes()) / last.seconds : 0);
        qv_diag(QV_DIAG_PROGRESS,
                "Indexed %" PRIu64 " documents (%" PRIu64 " field documents)%s, %" PRIu64
                " words in %.1f s; index %.1f MB\n",
                last.source_docs, last.field_docs, text, last.words, last.seconds, megabytes(index_bytes));
    }
};

void show_report(const rux_build_report *report, void *user)
{
    auto *screen = static_cast<BuildScreen *>(user);
    screen->last = *report;
    if (report->event == RUX_BUILD_PROGRESS) {
        screen->progress(*report);
        return;
    }
    screen->end_line();
    if (report->event == RUX_BUILD_READ && report->skips != nullptr)
        screen->skipped(*report->skips);
    if (report->event == RUX_BUILD_DONE)
        screen->done = true;
}

// While the build and its saving run: an error that is to end the process first removes
// what a failed build must not leave (a handler that returns lets the build do it).
rux_builder *g_building = nullptr;
BuildScreen *g_screen = nullptr;
qv_error_handler g_handler = nullptr;

void build_error_handler(uint32_t code, const char *text)
{
    if (code == QV_ERR_ERROR || code == QV_ERR_MEMORY) {
        if (g_screen != nullptr)
            g_screen->end_line();
        if (g_building != nullptr)
            rm_failed_build_files_rux(g_building);
    }
    g_handler(code, text);
}

// The index files with the memory images the loader maps at level 2.
int save_with_images(const std::string &prefix, rux *index)
{
    if (save_rux(prefix.c_str(), index) != 0)
        return 1;
    if (create_mmapfile_rux(index, name_rux_index_file(prefix, RUX_FILE_SIDX).c_str(), nullptr) != 1)
        return 1;
    const std::string tokenizer_path = name_rux_index_file(prefix, RUX_FILE_TKZO);
    FILE *file = std::fopen(tokenizer_path.c_str(), "wb");
    if (file == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  Cannot create the tokenizer file \"%s\".\n", tokenizer_path.c_str());
        return 1;
    }
    // With the tokenizer file's header, as every P.tkzo the loader reads.
    const int written = qv_write_int32_t(file, 1) && qv_write_int32_t(file, TOKENIZER_FILE_TYPE) &&
                        write_tokenizer_rux(index, file) == 1;
    if (p_fclose_rux(file) != 0 || !written) {
        qv_diag(QV_DIAG_ERROR, "Error:  Cannot write the tokenizer file \"%s\".\n", tokenizer_path.c_str());
        return 1;
    }
    return convert_to_mmapfile_rux_alph(prefix.c_str()) != 0 ? 0 : 1;
}

// Builds and keeps what the build is for; the exit status.
int build_and_save(rux_builder *builder, rux_engine *engine, const std::string &prefix)
{
    rux *index = build_rux(builder, engine);
    int status = 0;
    if (builder->failed != 0 || (index == nullptr && builder->chunk_only == 0)) {
        status = 1;   // the build said why, and took away what it had written
    } else if (builder->chunk_only != 0) {
        status = save_rux_builder(builder, name_rux_index_file(prefix, RUX_FILE_BDR).c_str()) == 0 ? 0 : 1;
    } else if (builder->mmap != 0) {
        // A mapped index is loaded as it is: no rewrite without deleted documents.
        status = save_with_images(prefix, index);
    } else {
        status = save_rux(prefix.c_str(), index) != 0 ? 1 : 0;
        rm_rux(index, 0);
        index = nullptr;
        if (status == 0 && builder->delete_marks_length != 0)
            status = rebuild_without_deleted_rux_builder(builder, prefix.c_str());
    }
    rm_rux(index, 0);
    // An index that could not be saved whole is not left to be loaded.
    if (status != 0 && builder->chunk_only == 0)
        rm_failed_build_files_rux(builder);
    return status;
}

}  // namespace

int run_build_mode_rux(const at_val *options, rux_engine *engine, const rux_io *io)
{
    const char *prefix_option = get_info_value_at_val("-prefix", options);
    if (prefix_option != nullptr && std::strlen(prefix_option) + kLongestExtension >= RUX_PATH_MAX) {
        qv_diag(QV_DIAG_ERROR, "Error:  The index prefix is too long (at most %u bytes).\n",
                static_cast<unsigned>(RUX_PATH_MAX - kLongestExtension - 1));
        return 1;
    }
    rux_builder *builder = make_rux_builder(nullptr, options);
    if (builder == nullptr)
        return 0;
    const std::string prefix = get_prefix_rux_builder(builder);
    BuildScreen screen;
    screen.terminal = io->progress_on_terminal != 0;
    screen.lines = !screen.terminal && builder->log_level != 0;
    if (const char *flatsite = get_info_value_at_val("-flatsite", options)) {
        struct stat status {};
        if (stat(flatsite, &status) == 0)
            screen.bytes_hint = static_cast<uint64_t>(status.st_size);
    }
    builder->report = show_report;
    builder->report_user = &screen;
    builder->report_every_docs = screen.lines ? kLinesEveryDocs : 0;
    builder->report_every_ms = screen.terminal ? kTerminalEveryMs : screen.lines ? kLinesEveryMs : 0;

    g_building = builder;
    g_screen = &screen;
    g_handler = get_pcatch();
    set_pcatch(build_error_handler);
    const int status = build_and_save(builder, engine, prefix);
    set_pcatch(g_handler);
    g_building = nullptr;
    g_screen = nullptr;

    screen.end_line();
    if (status == 0 && screen.done)
        screen.summary(prefix);
    rm_rux_builder(builder, 0);
    return status;
}
