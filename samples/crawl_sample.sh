#!/usr/bin/env bash
# Crawls a small site served on loopback with _fetchd, then indexes what it stored with
# _rux_mox -build -flatsite and queries one word of it.
# Usage: crawl_sample.sh FETCHD RUX_MOX MAKE_TOKENIZERS WORKDIR
set -euo pipefail
fetchd=$(realpath "$1"); rux=$(realpath "$2"); make_tokenizers=$(realpath "$3"); work=$4
rm -rf "$work"
mkdir -p "$work/site/docs" "$work/store" "$work/frontier" "$work/idx"
cd "$work"
printf '<html><body><a href="docs/a.html">a</a> <a href="/docs/b.html">b</a> harbour</body></html>\n' > site/index.html
printf '<html><body>The lighthouse keeper <a href="../index.html">home</a></body></html>\n' > site/docs/a.html
printf '<html><body>Roses by the harbour <a href="a.html">a</a></body></html>\n' > site/docs/b.html
# A static server on loopback; the port is chosen by the system and read back.
python3 -c '
import http.server, socketserver, sys, os
os.chdir("site")
with socketserver.TCPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler) as s:
    print(s.server_address[1], flush=True); sys.stdout.close(); s.serve_forever()' > port 2> server.log &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
port=$(cat port)
cat > c.xml <<XML
<?xml version="1.0"?>
<crawlers><crawler name="site" nb-spiders="2" admin-thread-sleep-time="20">
<due disk_cache_size="4096"/><frontier nb_queues="4" queue_buffer_size="16" sleep_interval="0"/>
<robot honor="off"/>
<seed-urls><url name="http://127.0.0.1:$port/" max-guest-pages="0"/></seed-urls>
<store name="$PWD/store" temp_data_path="$PWD/frontier"/>
<log name="$PWD/crawl.log"/>
</crawler></crawlers>
XML
chmod 600 c.xml
"$fetchd" -conf c.xml > fetchd.out
"$make_tokenizers" words
printf 'std:body:body\n' > fields
"$rux" -build -prefix idx/p -flatsite store/flatsite-1 -doc_start FLATSITE_START -doc_end FLATSITE_END \
  -url_start DB_DOC_URL= -url_end "" -type_start DB_DOC_TYPE= -type_end "" -default_type html \
  -date_field DB_DOC_DATE -ext html html -fields fields -tkzo words.tkzo -sent_tkzo words.stkzo > build.out
echo 'FSEARCH SESSION_KEY="u" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE="body" QUERY="lighthouse" ENDTYPE ENDRQ' |
  "$rux" -query -prefix idx/p
