// Pattern-data configurations: the line reader over any text, then the build over the lines
// that name no file (so that the fuzzer's paths open nothing) with counts kept small.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_config.h"
#include "qvtcat/tx/tx_data.h"

using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// With NB_PATTERNS=5 the ids run from 0 to 4, so PATTERN_7 lies outside. The TEXT, TT, MC and
// PARAGRAPH_FPAT lines reach only the line reader, because keeps_no_file drops them before the
// build.
const char kConfig[] = "# pattern data\n"
                       "NB_PATTERNS=5\nNBL=2\nINDIVIDUAL_ANCHORS\nPARAGRAPH_FPAT=p\nFULL_FPAT=0\n"
                       "PATTERN_3=GRAMMAR\nNAME=a/b\nROOT=*R\nTEXT=g.txt\nLEVEL=1\nPRIORITY=4\n"
                       "P_0=CL\nNAME=zero\nTT=w.txt\nP_1=ICL\nP_2=REG\nP_4=MC\nMC=m.fso\nPATTERN_7\nNO_ANALYSIS\n"
                       "PRECOMPILED_PATTERNS=A,B, C\r\n";

// Lines whose value is never a path, with numbers small enough for quick tables.
bool keeps_no_file(std::string_view line)
{
    // At most three characters may follow a count key: NB_PATTERNS=999 stays and NB_PATTERNS=1000
    // goes. A trailing carriage return counts as one of them.
    for (const char *key : {"NB_PATTERNS=", "NBP=", "NB_LEVELS=", "NBL="})
        if (line.substr(0, strlen(key)) == key)
            return line.size() - strlen(key) < 4;
    // Only listed prefixes pass, so an unknown key is dropped by default. Add a key here only if
    // its value can never name a file.
    for (const char *key : {"PATTERN_", "P_", "LEVEL=", "PRIORITY=", "PR=", "NAME=", "ROOT=", "NO_ANALYSIS", "NSD=",
                            "INDIVIDUAL_ANCHORS", "FULL_FPAT=", "PRECOMPILED_PATTERNS=", "#"})
        if (line.substr(0, strlen(key)) == key)
            return true;
    return false;
}

}   // namespace

QV_FUZZ_TARGET(tx_config)
{
    qv_fuzz::quiet_errors();
    {
        MemFile in(data, size);
        tx_config config;
        if (in.get() != nullptr && read_tx_config(&config, in.get()) == 1)
            (void)split_precompiled_names_tx_config(config.precompiled_patterns);
    }
    std::string kept;
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The bound includes text.size() so that a last line without a newline is still seen. For
    // "a\nb" the lines start at 0 and 2, then from becomes 4 and the loop ends.
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + from, end - from);
        // A line holding a NUL is dropped even when its key is listed. Kept lines get their
        // newline back, including an unterminated last one.
        if (keeps_no_file(line) && line.find('\0') == std::string_view::npos)
            kept.append(line).push_back('\n');
        from = end + 1;
    }
    qv_fuzz::StdoutAway quiet;
    TempFile file(reinterpret_cast<const uint8_t *>(kept.data()), kept.size());
    if (file.ok())
        rm_tx_data(build_txdata(file.path()), 0);
    return 0;
}

QV_FUZZ_SEEDS(tx_config)
{
    sink.add(kConfig);
    // Pattern 1 comes before pattern 0, and only one of them has a NAME. Every line passes the
    // filter, so the build sees this seed whole.
    sink.add("NBP=2\nPATTERN_1=GR\nNAME=x\nPATTERN_0=GR\nROOT=*S\n");
    sink.add("NBP=1\nP_0=CL\nNAME=one/two/three\n");
}
