// The build scheduler's configuration file: any bytes are read or refused with an error,
// and what is read, written back as KEY=value lines, reads again to the same values.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/bserver/rux_build_scheduler.h"

namespace {

std::string write_config(const rux_scheduler_config &c)
{
    std::string text;
    auto number = [&text](const char *key, int32_t value) { text += key + std::to_string(value) + "\n"; };
    auto line = [&text](const char *key, const std::string &value) { text += key + value + "\n"; };
    number("DAILY_CYCLE_TIME=", c.daily_cycle_time);
    number("CYCLE_INTERVAL=", c.cycle_interval);
    line("HOMEDIR=", c.home_dir);
    line("PREFIX=", c.prefix);
    line("DOC_TYPE=", c.doc_type);
    line("DATE_FIELD=", c.date_field);
    line("TO_DATE_FIELD=", c.to_date_field);
    number("PORT1=", c.port[0]);
    number("PORT2=", c.port[1]);
    number("NB_THREADS1=", c.nb_threads[0]);
    number("NB_THREADS2=", c.nb_threads[1]);
    number("TIMEOUT1=", c.timeout[0]);
    number("TIMEOUT2=", c.timeout[1]);
    number("SERVER_START_INTERVAL=", c.server_start_interval);
    number("STEP_TIME_LIMIT=", c.step_time_limit);
    number("LOCK_WAIT=", c.lock_wait);
    return text;
}

}  // namespace

QV_FUZZ_TARGET(build_scheduler_config)
{
    qv_fuzz::quiet_errors();
    rux_scheduler_config config;
    if (read_config_rux_scheduler(&config, reinterpret_cast<const char *>(data), size) == 0)
        return 0;
    const std::string text = write_config(config);
    rux_scheduler_config again;
    if (read_config_rux_scheduler(&again, text.data(), text.size()) == 0 || write_config(again) != text)
        std::abort();
    return 0;
}

// Configurations as an operator writes them: the defaults, a full one, one with CRLF line
// ends, a prefix with a blank and a ';', and lines the reader ignores.
QV_FUZZ_SEEDS(build_scheduler_config)
{
    rux_scheduler_config defaults;
    sink.add(write_config(defaults));
    rux_scheduler_config full;
    full.daily_cycle_time = 7200;
    full.cycle_interval = 600;
    full.home_dir = "/srv/index home";
    full.prefix = "news;daily";
    full.doc_type = "xml";
    full.date_field = "date";
    full.to_date_field = "until";
    full.port[0] = 7001;
    full.port[1] = 7002;
    full.nb_threads[0] = 4;
    full.nb_threads[1] = 8;
    full.timeout[0] = 30;
    full.timeout[1] = 60;
    full.server_start_interval = 500000;
    const std::string text = write_config(full);
    sink.add(text);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    sink.add(crlf);
    sink.add("# the scheduler of the news index\nHOMEDIR=/srv/h\nPREFIX=news\nUNUSED=1\n\nPORT1=7001");
}
