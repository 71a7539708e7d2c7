// Readers of the speller's settings: a phase's hand-written text, a stored phase and a
// stored context. What is read is shown, asked for its largest state cap and written
// again, so a field or a slot read wrongly would show.
#include <string>

#include "fuzz_support.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;

namespace {

// The lines mix tabs and spaces between the fields, and there is a "#" line, an empty line and a
// fraction for maxstates (2.7), so one sample takes the reader through several forms of the text.
const char kPhaseText[] = "# the first pass\n"
                          "1\t0\tmandatory\n"
                          "0.5\t0\tinsert_cost\n"
                          "0.5 0 delete_cost\n"
                          "1 0 do_whitespaceinsertion\n"
                          "1.0 0 phase_scale\n"
                          "2.7 0 maxstates\n"
                          "\n"
                          "3 0 threshold\n";

speller_phase *sample_phase()
{
    // The "- 1" drops the array's closing NUL, so the reader gets the text alone and not a stray
    // zero byte after the last line.
    MemFile in(reinterpret_cast<const uint8_t *>(kPhaseText), sizeof kPhaseText - 1);
    return read_ascii_speller_phase(in.get());
}

// Shared by the text and the stored-form targets, so a phase gets the same checks whichever reader
// made it. The caller keeps ownership and frees the phase afterwards.
void use_phase(const speller_phase *phase)
{
    (void)bytes_written([&](FILE *file) {
        // The display goes into the same stream as the stored form, ahead of it, so these bytes
        // could not be read back as a phase. They are thrown away; the seeds below write without
        // displaying.
        display_speller_phase(file, phase);
        return write_speller_phase(file, phase) == 1;
    });
    // A phase may come without hooks, so both pointers are tested before they are called.
    if (phase->filter_hook != nullptr)
        (void)phase->filter_hook(phase, "word", "two words");
    if (phase->rescore_hook != nullptr)
        (void)phase->rescore_hook(phase, "word", "ward", "WRT", "WRT", nullptr, 1.0f);
}

}  // namespace

QV_FUZZ_TARGET(speller_phase_text)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (speller_phase *phase = read_ascii_speller_phase(in.get())) {
        use_phase(phase);
        free_speller_phase(phase);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_phase_text)
{
    sink.add(kPhaseText);
    // Three odd lines: a 400-letter name, a known name with a capital first letter, and a line
    // whose first two fields are letters where the others have numbers.
    sink.add(std::string("1 0 ") + std::string(400, 'k') + "\n0.5 0 Insert_cost\nx y z\n");
}

QV_FUZZ_TARGET(speller_phase)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (speller_phase *phase = read_speller_phase(in.get())) {
        use_phase(phase);
        free_speller_phase(phase);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_phase)
{
    speller_phase *phase = sample_phase();
    sink.add(bytes_written([&](FILE *file) { return write_speller_phase(file, phase) == 1; }));
    // The second seed is the same phase with this one setting changed, so the two seeds compare
    // the stored flag off its sample value.
    phase->do_phonetics = 1;
    sink.add(bytes_written([&](FILE *file) { return write_speller_phase(file, phase) == 1; }));
    free_speller_phase(phase);
}

QV_FUZZ_TARGET(speller_context)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (speller_context *context = read_speller_context(in.get())) {
        (void)maxstates_phase_speller_context(context);
        (void)assert_struct_speller_context(context);
        (void)bytes_written([&](FILE *file) {
            display_speller_context(file, context);
            return write_speller_context(file, context) == 1;
        });
        free_speller_context(context);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_context)
{
    speller_context *context = init_speller_context();
    // Written before a phase is set, so the first seed is a context as init leaves it; the second
    // has slots 0 and 1 filled.
    sink.add(bytes_written([&](FILE *file) { return write_speller_context(file, context) == 1; }));
    // Two calls to sample_phase give the slots separate objects. Neither is freed here, as they go
    // with the context.
    set_phase_speller_context(context, sample_phase(), 0);
    set_phase_speller_context(context, sample_phase(), 1);
    context->uses_ignore = 1;
    sink.add(bytes_written([&](FILE *file) { return write_speller_context(file, context) == 1; }));
    free_speller_context(context);
}
