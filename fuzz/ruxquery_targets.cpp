// The client API's parameter query over outside bytes: lines of "name<TAB>value" become
// parameters, and the rendering either refuses with an empty text or gives one request line
// (no CR or LF, BSEARCH or FSEARCH ... ENDRQ), the same line every time.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/ruxquery.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(ruxquery_params)
{
    qv_fuzz::quiet_errors();
    if (init_rux_api() != 0)
        return 0;
    ruxquery *query = init_ruxquery();
    d_string *line = init_d_string(256), *again = init_d_string(256);
    if (query == nullptr || line == nullptr || again == nullptr)
        abort();
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(at, end - at);
        // Moves on before the tests below, so a line skipped by continue is not met again.
        at = end + 1;
        // Only the first tab splits: "a<TAB>b<TAB>c" gives the name "a" and a value that still
        // holds a tab.
        const size_t tab = entry.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string name = entry.substr(0, tab), value = entry.substr(tab + 1);
        // c_str() would end at a NUL, and the call would then see a shorter text than the check
        // after it.
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            continue;
        // The length of the name picks the call, so an input takes the same path on each run.
        // "query.string" has 12 characters and is set; "label" has 5 and is added, which lets the
        // second seed give two labels.
        const int put = name.size() % 2 == 0 ? set_param_ruxquery(query, name.c_str(), value.c_str())
                                             : add_param_ruxquery(query, name.c_str(), value.c_str());
        // The return must be exactly 1 or 0, and 1 only when no line break would get into the
        // request. Names are not tested for LF, as the lines were cut there; a value ending in CR
        // must be refused.
        if (put != (value.find_first_of("\r\n") == std::string::npos && name.find('\r') == std::string::npos))
            abort();
    }
    const int rendered = to_string_ruxquery(line, query);
    const std::string first = get_buff_d_string(line);
    if (rendered != 0) {
        // A refusal has one form: -1 with nothing left in the buffer.
        if (rendered != -1 || !first.empty())
            abort();
    } else {
        // rfind with position 0 can match only at the start, so it serves as a prefix test.
        if (first.find_first_of("\r\n") != std::string::npos ||
            (first.rfind("BSEARCH ", 0) != 0 && first.rfind("FSEARCH ", 0) != 0) || first.size() < 5 ||
            first.compare(first.size() - 5, 5, "ENDRQ") != 0)
            abort();
        // A second rendering into a fresh buffer must match, which shows that the first one left
        // the query unchanged as far as its text goes.
        if (to_string_ruxquery(again, query) != 0 || first != get_buff_d_string(again))
            abort();
    }
    free_d_string(line);
    free_d_string(again);
    free_ruxquery(query);
    return 0;
}

QV_FUZZ_SEEDS(ruxquery_params)
{
    // A short query without a type, then one with many parameters, repeated labels and a negative
    // bound, then one with unpaired quotes in both the prefix and the query.
    sink.add("index.prefix\tidx/main\nquery.string\ta AND b\n");
    sink.add("index.prefix\ti\nquery.type\tfsearch\nquery.field\tbody\nquery.string\tcats +dogs -\"a b\"\n"
             "label\tlang\nlabel\tkind\nrange.from\t5\nrange.to\t-3\ndate.to\t20201231\nsortexpr\t(date)\n");
    sink.add("index.prefix\ta\"b\nquery.type\tFSEARCH\nquery.string\t\"open\n");
}
