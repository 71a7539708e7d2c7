// The main program's start-up: the index kinds it registers before anything is read, and
// what loading meets when an index kind has no row. Each case runs in a fresh process, so
// that the registries start empty.
#include "qvrux/rux_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_source.h"
#include "qvrux/rux_edition.h"
#include "qvrux/rux_io.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"

namespace {

const rux_edition kEdition = {.name = "test"};

std::string raised;   // the texts the trap was told of, one a line

void keep_text(uint32_t, const char *text)
{
    raised += text;
    raised += '\n';
}

rux *open_nothing(rux_loader *, plmr *, plmr *) { return nullptr; }

// The exit status of a run asking for the usage: 0 when it ran and left every index kind
// registered.
int start_for_usage()
{
    char name[] = "_rux";
    char help[] = "-h";
    char *argv[] = {name, help, nullptr};
    const rux_io io = {stdin, stdout, 0};
    const int status = run_main_rux(2, argv, &kEdition, &io);
    bool registered = find_rux_source_kind(RUX_SOURCE_MAPPED) != nullptr &&
                      find_rux_source_kind(RUX_SOURCE_LIVE_BUILDER) != nullptr &&
                      find_alph_o_kind(RUX_ALPH_KIND) != nullptr;
    // Every kind a loader opens has its row too.
    for (int32_t kind = RUX_LOADER_SINGLE; kind < RUX_LOADER_NOTHING; kind++)
        registered = registered && find_rux_source_kind(source_kind_of_loader_rux(kind)) != nullptr;
    return status == 0 && registered ? 0 : 3;
}

// Fills the source registry with kinds of no index, then loads an index: 0 when no index
// came back. The raised texts go to standard error.
int load_over_a_full_registry()
{
    for (uint32_t i = 0; i < KIND_REGISTRY_CAPACITY; i++)
        if (register_rux_source_kind({100 + i, "filler", open_nothing, nullptr}) != 1)
            return 4;
    qv_error_trap trap{};
    trap.report = keep_text;
    set_qv_error_trap(&trap);
    rux_loader *loader = init_rux_loader();
    if (loader == nullptr || set_prefix_rux_loader(loader, "/nonexistent/index") == 0)
        return 5;
    rux *index = load_from_loader_rux(loader, nullptr, nullptr);
    unset_qv_error_trap(&trap);
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    std::fputs(raised.c_str(), stderr);
    return index == nullptr ? 0 : 3;
}

TEST(RuxMainDeathTest, RegistersTheIndexKindsBeforeAnything)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(start_for_usage()), testing::ExitedWithCode(0), "");
}

// A registry other libraries filled leaves no room for the index kinds: the loader says
// which kind it cannot open and gives no index, instead of reading the files some other way.
TEST(RuxMainDeathTest, AnIndexKindWithoutARowIsRefusedByItsTag)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(load_over_a_full_registry()), testing::ExitedWithCode(0),
                "Index source kind 0 is not registered\\.");
}

}  // namespace
