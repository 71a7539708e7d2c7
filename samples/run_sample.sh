#!/usr/bin/env bash
# Builds the index of the sample collection and answers one query on it, then the same
# kind of query restricted by the Boolean field (topic) and by the integer field (year).
# Usage: run_sample.sh RUX_MOX RUX_MAKE_TOKENIZERS WORK_DIR [WORD]
# Run from the repository root (the file list names the documents from there). Ends with
# status 1 when the build fails or a query finds nothing.
set -euo pipefail
rux_mox=$1
make_tokenizers=$2
work=$3
word=${4:-lighthouse}

mkdir -p "$work"
"$make_tokenizers" "$work/sample"
"$rux_mox" -build -prefix "$work/sample" -list samples/sample.list -ext xml xml \
  -tkzo "$work/sample.tkzo" -fields samples/sample.fields -sent_tkzo "$work/sample.stkzo"

request="FSEARCH FROM=0 TO=4 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"$word\" ENDTYPE ENDRQ"
echo "$request" | "$rux_mox" -query -prefix "$work/sample" >"$work/reply.txt"
echo "query: $word"
cat "$work/reply.txt"
grep -q '^NB_DOC=[1-9]' "$work/reply.txt"

# The harbour documents with "the", and the documents about lighthouses of 2020 and later.
boolean='FSEARCH FROM=0 TO=4 FROMDATE=0 TODATE=99999999 SORT=0 BLNCONSTR={_topic=^harbour^} BLNDISP=1 TYPE="body" QUERY="the" ENDTYPE ENDRQ'
integer='FSEARCH INTCONSTR={_year:[2020:]} FROM=0 TO=4 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE="body" QUERY="lighthouse" ENDTYPE ENDRQ'
for restricted in "$boolean" "$integer"; do
  echo "$restricted" | "$rux_mox" -query -prefix "$work/sample" >"$work/reply.txt"
  echo "query: $restricted"
  head -n 1 "$work/reply.txt"
  grep -q '^NB_DOC=[1-9]' "$work/reply.txt"
done
