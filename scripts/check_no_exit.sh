#!/usr/bin/env bash
# Fails when library code under qvlib/ or qvext/ (tests and the test kit aside) ends the process or
# reads or writes the standard streams itself: libraries end through the fatal hook
# (qvstd/qv_fatal.h) and report through the diagnostics sink (qvstd/qv_diag.h). The few
# places allowed are listed below, each with its reason. Comment lines are not read.
set -euo pipefail
cd "$(dirname "$0")/.."

# file|pattern that may stay there: why
allowed=(
  'qvlib/qvstd/qv_fatal.cpp|(exit|abort)\(' # the fatal hook's own default ending
  'qvlib/qvstd/qv_diag.cpp|std(out|err)'    # the sink's own default destination
  'qvlib/qvstd/qv_diag_posix.cpp|std(out|err)'   # the same, when no stream can be made
  'qvlib/platform/windows/runtime_gaps_win32.cpp|std(out|err)'   # the same: Windows has no custom streams
  # The allocator sits below qvstd and cannot reach its hooks; its failure handler is
  # itself a replaceable hook (set_imem_catch), and this is that hook's default.
  'qvlib/qvmemd/mem.cpp|abort\(|stderr'
  # The sort tool reads and writes the standard streams where its caller names "-" for them.
  'qvlib/zade/tsort.cpp|std(in|out)'
  # The speller shell program gives the shell its own standard streams.
  'qvlib/zedaziz/tools/speller_shell.cpp|std(in|out)'
  # The speller pipe program: an editor drives it through its standard streams.
  'qvlib/zedaziz/tools/speller_pipe.cpp|std(in|out)'
  # The pattern tools' front ends match the lines of standard input, as their callers ask.
  'qvlib/qvtcat/tx/tx_match.cpp|stdin'
  # The annotated-line drivers do the same for the annotation tools.
  'qvlib/qvidx/services/tqx_client/tqx_display.cpp|stdin'
  # The summarising program prints its summaries and errors on its own standard streams, so
  # that a failed write of a summary is seen.
  'qvlib/qvtcat/tools/qvsummarize.cpp|std(out|err)'
  # The crawler program hands its standard streams to the library.
  'qvext/qvcrawler/fetchd_main.cpp|std(out|err)'
)

# Each line is read with its string literals and its // comment taken out, so that texts
# and comments that name a stream are not writes.
found=$(find qvlib qvext \( -name '*.cpp' -o -name '*.h' \) | grep -v -e '/tests/' -e '^qvlib/qvtest/' | sort |
        xargs perl -ne '
          my $code = $_;
          $code =~ s/"(?:[^"\\]|\\.)*"/""/g;
          $code =~ s/\x27(?:[^\x27\\]|\\.)*\x27/\x27\x27/g;
          $code =~ s{//.*$}{};
          if ($code =~ /(^|[^\w.>:])(std::)?(exit|abort|quick_exit|_Exit)\s*\(/ ||
              $code =~ /\b(stdin|stdout|stderr)\b|std::(cin|cout|cerr|clog)\b/ ||
              $code =~ /(^|[^\w.>:])(std::)?(printf|vprintf|puts|putchar|perror)\s*\(/) {
            print "$ARGV:$.:$_";
          }
          close ARGV if eof;' || true)
for entry in "${allowed[@]}"; do
  file=${entry%%|*}
  pattern=${entry#*|}
  found=$(grep -vE "^${file}:[0-9]+:.*(${pattern})" <<<"$found" || true)
done
if [[ -n "$found" ]]; then
  echo "Library code that ends the process or reads or writes the standard streams itself:" >&2
  echo "$found" >&2
  echo "Use qv_fatal (qvstd/qv_fatal.h) or the diagnostics sink (qvstd/qv_diag.h)." >&2
  exit 1
fi
echo "check_no_exit: no process ends or standard-stream reads or writes in library code"
