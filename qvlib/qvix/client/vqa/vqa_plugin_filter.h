// The command-line plug-in filter: an outside program judges each text over two pipes.
// All integers on the pipes are int32 in the machine's byte order. The program first sends
// its protocol version (1); each question is 1, the length L and L bytes, answered by an
// int32 (1 accept, 0 reject); 0 ends the program's loop. The program is started directly
// (no shell, no search of PATH) from the absolute path its first argument gives.
#pragma once

#include "qvix/client/vqa/vqa_filter.h"
#include "qvstd/d_strings.h"

constexpr int32_t VQA_PLUGIN_PROTOCOL_VERSION = 1;
// Microseconds a plug-in has to send its version, and then for each question to take it in
// and answer, unless set otherwise.
constexpr uint32_t VQA_PLUGIN_DEFAULT_TIMEOUT = 10000000;

// Starts the program named by arguments[0] (null-terminated array) with all the arguments;
// null when it cannot be started, its path is not absolute, or it sends no version within
// the time-out ("Plug-in sent no protocol version: %s"; a silent one is killed).
vqa_filter *init_cmdline_plugin_vqa_filter(const char *const *arguments);
vqa_filter *init_dss_cmdline_plugin_vqa_filter(const d_strings *arguments);
vqa_filter *init_dss_with_timeout_cmdline_plugin_vqa_filter(const d_strings *arguments, uint32_t microseconds);
// The time-out of one question, from sending it to the answer. A plug-in that misses it is
// killed with the warning "Plug-in did not answer in time and was stopped: %s" and the
// question rejected; so is every later one, as for a plug-in that ended. 0 for another kind.
void set_timeout_cmdline_plugin_vqa_filter(vqa_filter *filter, uint32_t microseconds);
uint32_t get_timeout_cmdline_plugin_vqa_filter(const vqa_filter *filter);
vqa_filter *_read_cmdline_plugin_vqa_filter(FILE *file, uint32_t version);

// The plug-in side, the main loop of a plug-in program, over the streams it gives (its
// standard input and output): sends the version, then answers questions with filter until
// command 0 or the end of input. 1 after a clean end, 0 when a write failed, a length was
// impossible or memory ran out.
int run_cmdline_plugin_vqa_filter(const vqa_filter *filter, FILE *in, FILE *out);
