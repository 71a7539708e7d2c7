// The run tests' child, built for the Windows flavour under its Windows name.
#include "run_child_program.cpp"
