# Test files compiled together as one unit (see qv_test_units in qv_library.cmake). Run
# from the source tree's root on test files named relative to it; POSIX awk.
#   awk -v mode=scan -f qv_unit.awk FILE...   prints the files that must be compiled alone
#   awk -v mode=unit -f qv_unit.awk FILE...   prints the unit of the files
# A unit first includes every header its files include, outside any namespace, then each
# file inside a namespace named after its path, so that helpers, constants, fixtures and
# using-directives of two files never meet. The headers are all include-guarded: met again
# inside a file's namespace, they add nothing.
# A file whose own names at global scope may have external linkage (a function or variable
# not static, inline, constexpr or const, a declaration of something defined elsewhere), or
# that adds to a namespace or a template it may not own, cannot be moved into a namespace:
# it may define a hook the libraries look for, or declare what another file defines. The scan names such files, which are then compiled alone; a
# file that gained such names after the last cmake run is included last and outside any
# namespace, where it means what it meant on its own. The scan reads only lines that start
# in the first column, as this tree's layout puts every declaration at namespace level.

function reset_file() {
    depth = 0          # open blocks at column 0: namespaces, bodies, types, tables
    outside = 0        # of those, the ones that are not namespaces (or extern "C")
    pending = ""
}

# Whether a declaration that starts at global scope, outside every namespace, stays what it
# is inside a namespace of its own. An explicit specialization and a named namespace may
# belong to a template or a namespace of somebody else's, which must stay where they are.
function movable(text) {
    if (text ~ /^template[ \t]*<[ \t]*>/ || text ~ /^(inline[ \t]+)?namespace[ \t]+[A-Za-z_][A-Za-z0-9_:]*[ \t]*(\{|$)/)
        return 0
    if (text ~ /^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|TYPED_TEST_SUITE_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P|REGISTER_TYPED_TEST_SUITE_P|GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST|MATCHER|MATCHER_P[0-9]*|ACTION|ACTION_P[0-9]*)[ \t]*\(/)
        return 1
    if (text ~ /^(static|inline|template|constexpr|consteval|const|struct|class|union|enum|namespace|using|typedef|static_assert)([^A-Za-z0-9_]|$)/)
        return 1
    if (text ~ /^extern[ \t]+"C"/)
        return 1
    return 0
}

function declaration(text) {
    if (depth == 0 && !movable(text))
        global[FILENAME] = 1
}

FNR == 1 {
    reset_file()
    files[++nfiles] = FILENAME
    dir = FILENAME
    if (!sub(/\/[^\/]*$/, "", dir))
        dir = "."
}

# Every include, for the unit's head; a quoted name found beside the file is named from
# the root, as the unit is elsewhere.
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", header)
    if (match(header, /^(<[^>]*>|"[^"]*")/)) {
        header = substr(header, 1, RLENGTH)
        if (header ~ /^"/) {
            name = substr(header, 2, length(header) - 2)
            if ((getline probe < (dir "/" name)) >= 0) {
                close(dir "/" name)
                header = "\"" dir "/" name "\""
            }
        }
        if (!(header in seen)) {
            seen[header] = 1
            heads[++nheads] = header
        }
    }
    next
}

/^[ \t]/ || /^$/ || /^#/ || /^\/\// || /^\/\*/ { next }

{
    line = $0
    sub(/[ \t]*\/\/.*$/, "", line)
    if (line ~ /^\}/) {
        if (depth > 0) {
            if (kind[depth] != "namespace")
                outside--
            depth--
        }
        pending = ""
        next
    }
    if (outside > 0)
        next
    if (line ~ /^(inline[ \t]+)?namespace([^A-Za-z0-9_]|$)/ || line ~ /^extern[ \t]+"C"/) {
        if (pending != "")
            declaration(pending)
        declaration(line)
        if (line ~ /\{[ \t]*$/)
            kind[++depth] = "namespace"
        pending = ""
        next
    }
    if (line ~ /^\{/) {
        if (pending != "")
            declaration(pending)
        kind[++depth] = "body"
        outside++
        pending = ""
        next
    }
    # Lines that go on are indented: one in the first column starts a new declaration.
    if (pending != "")
        declaration(pending)
    pending = ""
    if (line ~ /\{[ \t]*$/) {
        declaration(line)
        kind[++depth] = "body"
        outside++
    } else if (line ~ /;[ \t]*$/) {
        declaration(line)
    } else {
        pending = line   # its head or body goes on below
    }
}

END {
    if (mode == "scan") {
        for (i = 1; i <= nfiles; i++)
            if (files[i] in global)
                print files[i]
        exit
    }
    print "// Generated from the test files below (cmake/qv_unit.awk); edit those."
    for (i = 1; i <= nheads; i++)
        print "#include " heads[i]
    print ""
    for (i = 1; i <= nfiles; i++) {
        if (files[i] in global)
            continue
        space = "qv_unit_" files[i]
        gsub(/[^A-Za-z0-9_]/, "_", space)
        print "namespace " space " {"
        print "#include \"" files[i] "\""
        print "}  // namespace " space
    }
    for (i = 1; i <= nfiles; i++)
        if (files[i] in global)
            print "#include \"" files[i] "\"   // names at global scope: left there"
}
