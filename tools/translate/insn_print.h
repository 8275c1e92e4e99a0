// The translator's printer: an insn as C++ source, for the generated code of
// the static translation (tools/translate) and for the tests that read it.
#pragma once
#include <cstdint>
#include <string>

#include "core/decode.h"

// The semantics function that carries out an op ("sem_alu"), for generated code.
const char* insn_sem_function(uint8_t op);

// C++ initializer of an insn (for `static constexpr insn x = ...;`), written
// with designated fields and the enumerators' names; fields that hold their
// default value (0, and -1 for target_label) are left out.
std::string insn_initializer(const insn& i);
