// A child for the service run's tests. Each argument is one step, done in order:
//   out:TEXT  err:TEXT   a line on standard output / error
//   line:N               N bytes "x" and a line end on standard output
//   touch:PATH           creates the file
//   append:PATH          appends one line to the file (a count of the starts)
//   on-term:exit|report  on-int:exit|report   on the signal, "got TERM" / "got INT" on
//                        standard output, then exit 0 or carry on
//   hold, hold:N         waits (reporting signals) until a signal handler exits, then ends
//                        with status N (0 when not given)
//   exit-nth:PATH:A,B,.. appends a line to the file; the n-th start ends with the n-th status
//                        of the list (the last one once the list runs out)
//   cwd                  the working directory on standard output
//   exit:N               ends with status N
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

static volatile std::sig_atomic_t got_term = 0;
static volatile std::sig_atomic_t got_int = 0;
static bool exit_on_term = false;
static bool exit_on_int = false;

static void note_term(int) { got_term = 1; }
static void note_int(int) { got_int = 1; }

// Reports the signals that came; true when one asks to exit.
static bool report_signals()
{
    bool leave = false;
    if (got_term) {
        got_term = 0;
        std::printf("got TERM\n");
        leave = leave || exit_on_term;
    }
    if (got_int) {
        got_int = 0;
        std::printf("got INT\n");
        leave = leave || exit_on_int;
    }
    std::fflush(stdout);
    return leave;
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        std::string step = argv[i];
        std::string value = step.substr(step.find(':') + 1);
        if (step.rfind("out:", 0) == 0) {
            std::printf("%s\n", value.c_str());
            std::fflush(stdout);
        } else if (step.rfind("err:", 0) == 0) {
            std::fprintf(stderr, "%s\n", value.c_str());
            std::fflush(stderr);
        } else if (step.rfind("line:", 0) == 0) {
            std::string line(std::strtoul(value.c_str(), nullptr, 10), 'x');
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } else if (step.rfind("touch:", 0) == 0 || step.rfind("append:", 0) == 0) {
            FILE *file = std::fopen(value.c_str(), "a");
            if (file != nullptr) {
                std::fputs("started\n", file);
                std::fclose(file);
            }
        } else if (step.rfind("on-term:", 0) == 0) {
            exit_on_term = value == "exit";
            std::signal(SIGTERM, note_term);
        } else if (step.rfind("on-int:", 0) == 0) {
            exit_on_int = value == "exit";
            std::signal(SIGINT, note_int);
        } else if (step == "hold" || step.rfind("hold:", 0) == 0) {
            std::printf("holding\n");
            std::fflush(stdout);
            while (!report_signals())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return step == "hold" ? 0 : std::atoi(value.c_str());
        } else if (step.rfind("exit-nth:", 0) == 0) {
            std::string path = value.substr(0, value.rfind(':'));
            std::string codes = value.substr(value.rfind(':') + 1);
            std::ofstream(path, std::ios::app) << "started\n";
            std::ifstream counted(path);
            std::string seen;
            int starts = 0;
            while (std::getline(counted, seen))
                starts++;
            size_t at = 0;
            for (int n = 1; n < starts && codes.find(',', at) != std::string::npos; n++)
                at = codes.find(',', at) + 1;
            return std::atoi(codes.c_str() + at);
        } else if (step == "cwd") {
            std::printf("%s\n", std::filesystem::current_path().string().c_str());
            std::fflush(stdout);
        } else if (step.rfind("exit:", 0) == 0) {
            return std::atoi(value.c_str());
        }
    }
    return 0;
}
