#!/usr/bin/env bash
# Checks every `#include "<lib>/..."` of the libraries under qvlib/ and qvext/ against the dependencies
# their CMakeLists.txt declare: the DEPS of qv_library(NAME DEPS ...) and the FLOORS of
# qv_floors(NAME FLOORS ...) are the one record of what stands on what, and a folder with
# such a line is a library (a floor such as qvfs/core too), so a new library or floor needs
# nothing here. A library may include itself and whatever its declared dependencies reach;
# its tests also their TEST_DEPS and the shared test support (qvtest). Anything else fails,
# with file:line and whether the include goes upward (to a library that stands on the
# includer) or to one simply undeclared; a cycle among the declarations fails too.
set -euo pipefail
cd "$(dirname "$0")/.."

# One row per library: folder (relative to qvlib/), target, declared deps, test deps, and
# for a target built from listed files beside a library (add_library or add_executable with
# target_link_libraries), those files; such a file is checked against its own target, which
# may also include the headers of the library whose folder builds it.
libraries() {
  find qvlib qvext -name CMakeLists.txt -not -path '*/tests/*' 2>/dev/null | sort | while read -r file; do
    dir=${file#*/}
    dir=${dir%/CMakeLists.txt}
    [ "$dir" = CMakeLists.txt ] && continue
    awk -v dir="$dir" '
      function words(call, word) {
        sub(/^[a-z_]+\(/, "", call); sub(/\)$/, "", call)
        return split(call, word, /[ \t]+/)
      }
      { sub(/#.*/, ""); text = text " " $0 }
      END {
        while (match(text, /(qv_library|qv_floors|add_library|add_executable|target_link_libraries)\([^)]*\)/)) {
          call = substr(text, RSTART, RLENGTH)
          text = substr(text, RSTART + RLENGTH)
          kind = call; sub(/\(.*/, "", kind)
          n = words(call, word)
          target = ""; list = ""; tlist = ""; part = "deps"
          for (i = 1; i <= n; i++) {
            if (word[i] == "") continue
            if (target == "") { target = word[i]; continue }
            if (word[i] ~ /^(DEPS|FLOORS|PUBLIC|PRIVATE|INTERFACE|STATIC|SHARED|MODULE|OBJECT)$/) continue
            if (word[i] == "TEST_DEPS") { part = "tdeps"; continue }
            if (word[i] == "SUBDIRS") { part = "subdirs"; continue }   # source folders of the target
            if (part == "subdirs") continue
            if (word[i] ~ /^\$/) continue           # system libraries, not ours
            if (part == "deps") list = list "," word[i]; else tlist = tlist "," word[i]
          }
          if (kind == "qv_library" || kind == "qv_floors")
            print "L\t" dir "\t" target "\t" substr(list, 2) "\t" substr(tlist, 2)
          else if (kind == "target_link_libraries")
            links[target] = links[target] list
          else {
            files = ""
            m = split(substr(list, 2), f, ",")
            for (j = 1; j <= m; j++)
              if (f[j] ~ /\.(cpp|cc|h)$/) files = files "," dir "/" f[j]
            if (files != "") built[target] = substr(files, 2)
          }
        }
        for (t in built)
          print "T\t" dir "\t" t "\t" substr(links[t], 2) "\t\t" built[t]
      }' "$file"
  done
}

table=$(libraries)
if [ -z "$table" ]; then
  echo "check_deps: no library declarations found" >&2
  exit 1
fi

# Every include line of the library sources, as "file<TAB>line<TAB>path".
includes() {
  git ls-files --cached --others --exclude-standard -- 'qvlib/*.h' 'qvlib/*.cpp' 'qvlib/*.hpp' 'qvlib/*.cc' \
      'qvext/*.h' 'qvext/*.cpp' |
    xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' |
    sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\t\2\t\3/'
}

includes | awk -F '\t' -v table="$table" '
  function closure(t,    n, d, i, out) {
    if (t in reach) return reach[t]
    if (t in visiting) { return "" }
    visiting[t] = 1
    out = ","
    n = split(deps[t], d, ",")
    for (i = 1; i <= n; i++) {
      if (!(d[i] in ours)) continue                # not one of ours (Threads, a system library)
      out = out d[i] ","
      out = out substr(closure(d[i]), 2)
    }
    delete visiting[t]
    reach[t] = out
    return out
  }
  # True when file lies in folder itself, not in one of its subfolders: the library globs it.
  function directly_in(file, dir) { return dir != "" && index(file, dir "/") == 1 && index(substr(file, length(dir) + 2), "/") == 0 }
  function reaches(from, to) { return index(closure(from), "," to ",") > 0 }
  # The library a path under qvlib/ belongs to: the longest library folder it lies in.
  function owner(path,    best, dir) {
    best = ""
    for (dir in target_of)
      if (index(path, dir "/") == 1 && length(dir) > length(best))
        best = dir
    return best
  }
  BEGIN {
    n = split(table, row, "\n")
    for (i = 1; i <= n; i++) {
      split(row[i], f, "\t")
      deps[f[3]] = f[4]; tdeps[f[3]] = f[5]; ours[f[3]] = 1; home[f[3]] = f[2]
      if (f[1] == "L") { target_of[f[2]] = f[3]; folder[f[3]] = f[2] }
      m = split(f[6], listed, ",")
      for (j = 1; j <= m; j++) built_by[listed[j]] = f[3]
    }
    for (t in ours)
      if (reaches(t, t)) { printf "cyclic declarations: %s stands on itself\n", t; bad++ }
  }
  {
    file = $1; line = $2; path = $3
    rel = substr(file, index(file, "/") + 1)         # without "qvlib/" or "qvext/"
    lib = owner(rel)
    me = (rel in built_by && !directly_in(rel, lib)) ? built_by[rel] : target_of[lib]
    if (me == "") next                               # a folder without a library of its own
    to = owner(path)
    if (to == "" || to == home[me]) next             # outside headers, or the home folder
    it = target_of[to]
    if (reaches(me, it)) next
    if (rel ~ /\/tests\//) {
      if (path ~ /^qvtest\//) next
      m = split(tdeps[me], td, ",")
      ok = 0
      for (j = 1; j <= m; j++)
        if (td[j] == it || reaches(td[j], it)) ok = 1
      if (ok) next
    }
    if (reaches(it, me))
      printf "%s:%s: includes %s, upward: %s stands on %s\n", file, line, path, it, me
    else
      printf "%s:%s: includes %s, but %s does not declare %s\n", file, line, path, me, it
    bad++
  }
  END {
    if (bad) { printf "check_deps: %d against the declared dependencies\n", bad; exit 1 }
    for (t in ours) count++
    printf "check_deps: %d libraries and targets, every include declared\n", count
  }'
