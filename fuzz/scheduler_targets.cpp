// The scheduler's configuration from outside text: any lines, with the home directory of a
// scratch installation given last so that it wins and nothing outside it is written. Made
// settings must hold only the characters that may reach file names and arguments. Seeds:
// a whole configuration, one with refused values, and one with numbers out of range.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/services/scheduler/scheduler.h"

int fuzz_scheduler_config(const uint8_t *data, size_t size)
{
    char pattern[] = "/tmp/qvfuzz_sched.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    char *real = realpath(pattern, nullptr);
    const std::string home = real != nullptr ? real : pattern;
    free(real);
    mkdir((home + "/log").c_str(), 0700);
    const std::string text = qv_fuzz::text_of(data, size) + "\nHOMEDIR=" + home + "\n";
    {
        qv_fuzz::TextFile config(text);
        if (config.ok()) {
            scheduler *s = init_scheduler(config.path());
            if (s != nullptr &&
                (!is_safe_name_scheduler(s->prefix) || !is_safe_name_scheduler(s->doc_type) || s->home_dir != home))
                __builtin_trap();
            free_scheduler(s);
        }
    }
    unlink((home + "/log/scheduler.log").c_str());
    rmdir((home + "/log").c_str());
    rmdir(home.c_str());
    return 0;
}

void seeds_scheduler_config(qv_fuzz::SeedSink &sink)
{
    sink.add("DAILY_CYCLE_TIME=3600\nCYCLE_INTERVAL=60\nPREFIX=ix\nDOC_TYPE=news\nPORT1=7001\nNB_THREADS1=2\n"
             "TIMEOUT1=30\nPORT2=7002\nNB_THREADS2=2\nTIMEOUT2=30\nSERVER_START_INTERVAL=10\n");
    sink.add("PREFIX=../ix\nDOC_TYPE=a b\nHOMEDIR=/\n");
    sink.add("PREFIX=ix\nDOC_TYPE=n\nCYCLE_INTERVAL=99999999999999\nPORT1=-5\nLOCK_TIMEOUT=x\n");
}
