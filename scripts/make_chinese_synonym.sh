#!/usr/bin/env bash
# Makes the Chinese synonym data from Debian's opencc dictionaries (packages opencc and
# libopencc-data): the simplified-to-traditional and traditional-to-simplified lists
# (characters and phrases, the first form of each), a synonym list of the regional
# vocabulary (mainland and Taiwan words for one thing, class 0), and the synonym file
# chinese.syn built from the three lists by the chinese_synonym program of a build folder.
#   scripts/make_chinese_synonym.sh OUTDIR [BUILD_DIR]     (BUILD_DIR: default build/release)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [BUILD_DIR]" >&2; exit 2; }
out=$1
build=${2:-build/release}
program="$build/qvlib/qvcjk/chinese_synonym"
dicts=/usr/share/opencc
[ -x "$program" ] || { echo "$0: build $program first (target chinese_synonym)" >&2; exit 1; }
command -v opencc_dict >/dev/null || { echo "$0: opencc_dict (package opencc) is needed" >&2; exit 1; }
for name in STCharacters STPhrases TSCharacters TSPhrases TWPhrases TWPhrasesRev; do
  [ -r "$dicts/$name.ocd2" ] || { echo "$0: $dicts/$name.ocd2 is missing (package libopencc-data)" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in STCharacters STPhrases TSCharacters TSPhrases TWPhrases TWPhrasesRev; do
  opencc_dict -i "$dicts/$name.ocd2" -o "$work/$name.txt" -f ocd2 -t text
done

# opencc_dict prints "key<TAB>form form ...". The lists hold "key,info" lines; keys and
# forms holding the lists' separators are left out.
conversion() {
  awk -F'\t' '$0 !~ /[,\/;:]/ && NF == 2 && !seen[$1]++ { split($2, forms, " "); print $1 "," forms[1] }' "$@"
}
conversion "$work/STCharacters.txt" "$work/STPhrases.txt" >"$out/s2t.txt"
conversion "$work/TSCharacters.txt" "$work/TSPhrases.txt" >"$out/t2s.txt"
awk -F'\t' '$0 !~ /[,\/;:]/ && NF == 2 {
    n = split($2, forms, " ")
    for (i = 1; i <= n; i++)
      if (forms[i] != $1 && !pair[$1 SUBSEP forms[i]]++)
        list[$1] = list[$1] (list[$1] == "" ? "" : ";") forms[i] ":0"
  }
  END { for (k in list) print k "," list[k] }' "$work/TWPhrases.txt" "$work/TWPhrasesRev.txt" |
  LC_ALL=C sort >"$out/synonyms.txt"

"$program" build "$out/chinese.syn" "$out/synonyms.txt" "$out/s2t.txt" "$out/t2s.txt"
# A file that does not turn 汉 into 漢 and back is not worth keeping.
printf '汉\n' | "$program" lookup "$out/chinese.syn" | grep -x >/dev/null $'汉\t漢\t196' &&
  printf '漢\n' | "$program" lookup "$out/chinese.syn" -input 196 | grep -x >/dev/null $'漢\t汉\t223' ||
  { echo "$0: $out/chinese.syn does not convert 汉 and 漢" >&2; exit 1; }
ls -l "$out"
