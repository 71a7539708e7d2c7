// The reply reader: one pass over the lines, each classified by its prefix in a fixed order.
// Lines it does not know (concept and time-sampling alerts, query alerts, concordance lines)
// become information text of the open document block, as the reply's own readers expect.
#include "qvix/serve/rux_reply_reader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_server.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/string_pools.h"

namespace {

// The value of "<prefix><number>" read the way a scanf "%u" reads it: blanks, an optional
// sign, then at least one digit; the rest of the line is not looked at.
bool reads_as_unsigned(const char *line, const char *prefix, uint32_t *value)
{
    const size_t n = strlen(prefix);
    // An empty prefix matches every line, which is how read_global_information reads a line that
    // is a bare number.
    if (strncmp(line, prefix, n) != 0)
        return false;
    const char *p = line + n;
    while (isspace(static_cast<unsigned char>(*p)))
        p++;
    // The sign is stepped over only to check that a digit follows. The conversion below starts at
    // p, so the sign still counts.
    const char *digits = *p == '+' || *p == '-' ? p + 1 : p;
    if (!isdigit(static_cast<unsigned char>(*digits)))
        return false;
    // strtoull sets errno on overflow but never clears it. A stale ERANGE from an earlier call
    // would turn a good number into UINT32_MAX.
    errno = 0;
    // A negative number wraps instead of failing: "-1" gives 2^64-1, and the cast keeps the low 32
    // bits, 4294967295.
    const unsigned long long v = strtoull(p, nullptr, 10);
    *value = errno == ERANGE ? UINT32_MAX : static_cast<uint32_t>(v);
    return true;
}

// Relies on the wrap in reads_as_unsigned: "ping_version=-1" arrives as 4294967295 and the cast
// turns it back into -1.
bool reads_as_int(const char *line, const char *prefix, int32_t *value)
{
    uint32_t v = 0;
    if (!reads_as_unsigned(line, prefix, &v))
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool reads_as_float(const char *line, const char *prefix, float *value)
{
    const size_t n = strlen(prefix);
    if (strncmp(line, prefix, n) != 0)
        return false;
    char *end = nullptr;
    const float v = strtof(line + n, &end);
    // strtof leaves end at its start when it finds no number, so "rel=" alone or "rel=x" is
    // refused and *value keeps what it had.
    if (end == line + n)
        return false;
    *value = v;
    return true;
}

// Holds one line buffer, borrowed from the engine's string pool when there is one and allocated
// otherwise. Each call of next() reuses it, so a returned line must be copied before the next
// call.
class LineSource {
  public:
    LineSource(bsockin *reader, const rux_server *server, rux_engine *engine, FILE *log)
        : reader_(reader),
          timeout_(server != nullptr ? static_cast<uint32_t>(server->timeout) : RUX_REPLY_READER_TIMEOUT),
          log_level_(server != nullptr ? server->log_level : 0),
          log_(log),
          pool_(engine != nullptr ? engine->strings : nullptr),
          line_(pool_ != nullptr ? get_ds_ds_engine(pool_) : init_d_string(100))
    {
    }
    // The buffer goes back to where the constructor got it; pool_ is what tells the two cases
    // apart.
    ~LineSource()
    {
        if (line_ == nullptr)
            return;
        if (pool_ != nullptr)
            release_ds_ds_engine(pool_, line_);
        else
            free_d_string(line_);
    }
    // A copy would release the same buffer a second time.
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;

    // The next line without its end, or null when none came.
    const char *next()
    {
        // The constructor cannot report a failed allocation. It shows here as the end of the
        // input, so the whole read fails with result->error set.
        if (line_ == nullptr || reader_ == nullptr)
            return nullptr;
        clear_d_string(line_);
        if (fast_skt_fgets_with_timeout_with_timestamp_log(line_, reader_, timeout_, log_level_, log_) == 0)
            return nullptr;
        const char *text = get_buff_d_string(line_);
        // Null means the end of the input to callers, so a line without text must come back as "".
        return text != nullptr ? text : "";
    }

  private:
    bsockin *reader_;
    uint32_t timeout_;
    int log_level_;
    FILE *log_;
    ds_engine *pool_;
    // Must stay declared after pool_: members are initialised in declaration order, and line_ is
    // obtained from pool_.
    d_string *line_;
};

// Reads one reply. The count nb_doc_returned doubles as the rank of the open block, so every
// per-document value goes to current() and only close_block moves it on.
class ReplyReader {
  public:
    ReplyReader(rux_result *result, LineSource &lines) : result_(result), lines_(lines) {}

    bool read()
    {
        const char *line = lines_.next();
        while (line != nullptr) {
            uint32_t number = 0;
            // A known prefix without a valid number falls through the chain: "NB_DOC=x" ends up as
            // information text.
            if (reads_as_unsigned(line, "NB_DOC=", &number)) {
                result_->nb_doc = number;
            } else if (reads_as_unsigned(line, "NB_GLOBAL_DOCS=", &number)) {
                // Global information ends the reply by itself; no "OK" line is awaited after it.
                return read_global_information(number);
            } else if (strncmp(line, "ALERT=BOOLEAN", 13) == 0) {
                if (!read_boolean_alert())
                    return false;
            } else if (strncmp(line, "url=", 4) == 0) {
                if (!open_block(line + 4))
                    return false;
            } else if (strncmp(line, "bln=", 4) == 0) {
                // Before the first "url=" line this writes to rank 0 without opening a block, and
                // open_block then blanks the value.
                if (compact_set_at_d_strings(result_->bln, current(), line + 4) == 0)
                    return false;
            } else if (strncmp(line, "ccd=", 4) == 0) {
                if (compact_set_at_d_strings(result_->ccd, current(), line + 4) == 0)
                    return false;
            } else if (!read_number_line(line)) {
                // The whole line must match, so "OK." is kept as information text.
                if (strcmp(line, "OK") == 0) {
                    // No further "url=" line comes to close the last block, so it is stored and
                    // counted here.
                    if (!close_block())
                        return false;
                    result_->state = 1;
                    return true;
                }
                info_ += line;
                info_ += '\n';
            }
            line = lines_.next();
        }
        // The lines ran out before "OK". A block still open has its fields at rank nb_doc_returned
        // but is not counted.
        return false;
    }

  private:
    uint32_t current() const { return result_->nb_doc_returned; }

    // True means the line was used up. A malformed number such as "cnt=x" gives false, and the
    // caller keeps the line as information text.
    bool read_number_line(const char *line)
    {
        float wt = 0;
        uint32_t number = 0;
        int32_t version = 0;
        // A table that cannot grow has raised it; the number is then lost, not the reply.
        if (reads_as_float(line, "rel=", &wt)) {
            set_at_df_tab(result_->wt, current(), wt);
            return true;
        }
        if (reads_as_unsigned(line, "date=", &number)) {
            set_at_dl_tab(result_->date, current(), static_cast<int32_t>(number));
            return true;
        }
        if (reads_as_unsigned(line, "cnt=", &number)) {
            set_at_dl_tab(result_->word_count, current(), static_cast<int32_t>(number));
            return true;
        }
        if (reads_as_int(line, "ping_version=", &version)) {
            result_->ping_version = version;
            return true;
        }
        return false;
    }

    // The block read so far is stored and counted.
    bool close_block()
    {
        // Lets open_block call this before the first block, and "OK" end a reply without
        // documents.
        if (!open_)
            return true;
        // Stored before the count moves, because current() is still this block's rank: the third
        // block is written at rank 2, then the count becomes 3.
        if (compact_set_at_d_strings(result_->info, current(), info_.c_str()) == 0)
            return false;
        result_->nb_doc_returned++;
        open_ = false;
        return true;
    }

    // A block starts with nothing of the one that held its rank before: a block without some
    // line must not show another reply's value.
    bool open_block(const char *url)
    {
        // Must come first: it stores info_ before that is cleared below, and moves current() on to
        // the new block's rank.
        if (!close_block())
            return false;
        open_ = true;
        info_.clear();
        const uint32_t p = current();
        set_at_df_tab(result_->wt, p, 0);
        set_at_dl_tab(result_->date, p, 0);
        set_at_dl_tab(result_->word_count, p, 0);
        return compact_set_at_d_strings(result_->url, p, url) != 0 &&
               compact_set_at_d_strings(result_->bln, p, "") != 0 &&
               compact_set_at_d_strings(result_->ccd, p, "") != 0;
    }

    // count "," field ":" value, up to END_ALERT.
    bool read_boolean_alert()
    {
        for (const char *line = lines_.next(); line != nullptr; line = lines_.next()) {
            if (strcmp(line, "END_ALERT") == 0)
                return true;
            // Only the first comma separates, so "12,type:a,b" gives the count 12 and the text
            // "type:a,b".
            const char *comma = strchr(line, ',');
            if (comma == nullptr || strchr(comma + 1, ':') == nullptr || comma == line)
                return false;
            const std::string count(line, static_cast<size_t>(comma - line));
            // Stricter than reads_as_unsigned: blanks and signs are refused, so "+3,a:b" fails the
            // reply.
            if (count.find_first_not_of("0123456789") != std::string::npos)
                return false;
            errno = 0;
            const unsigned long long v = strtoull(count.c_str(), nullptr, 10);
            const uint32_t k = result_->nb_blnrtns;
            if (compact_set_at_d_strings(result_->blnrtn, k, comma + 1) == 0 ||
                set_at_dl_tab(result_->blnrtn_count, k,
                              static_cast<int32_t>(errno == ERANGE ? UINT32_MAX : static_cast<uint32_t>(v))) == nullptr)
                return false;
            // Counted only once both tables hold the entry, so text and count stay paired by
            // index.
            result_->nb_blnrtns++;
        }
        return false;
    }

    bool read_global_information(uint32_t nb_docs)
    {
        if (result_->global_info == nullptr && (result_->global_info = init_rux_global_info_result()) == nullptr)
            return false;
        set_nb_docs_rux_global_info_result(result_->global_info, static_cast<int32_t>(nb_docs));
        const char *line = lines_.next();
        uint32_t nb_ors = 0;
        // The list is optional: a reply that ends after the total, or gives NB_ORS=0, is complete.
        if (line == nullptr || !reads_as_unsigned(line, "NB_ORS=", &nb_ors) || nb_ors == 0)
            return true;
        // nb_ors comes from the peer, but nothing is sized by it here; a count larger than the
        // numbers sent fails when no further line comes.
        for (uint32_t i = 0; i < nb_ors; i++) {
            uint32_t ft = 0;
            line = lines_.next();
            if (line == nullptr || !reads_as_unsigned(line, "", &ft) ||
                set_ft_rux_global_info_result(result_->global_info, static_cast<int32_t>(ft), i) == 0)
                return false;
        }
        return true;
    }

    rux_result *result_;
    LineSource &lines_;
    std::string info_;    // information lines of the open block
    // True from a "url=" line until close_block has stored the block.
    bool open_ = false;
};

}  // namespace

int get_next_result_socket_rux_protocol(rux_result *result, rux_protocol * /*protocol*/, bsockin *reader,
                                        const rux_server *server, rux_engine *engine, FILE *log)
{
    clear_rux_result(result);
    // Declared before reply, which keeps a reference to it; its destructor gives the line buffer
    // back on both returns.
    LineSource lines(reader, server, engine, log);
    ReplyReader reply(result, lines);
    if (reply.read())
        return 1;
    result->error = 1;
    return 0;
}
