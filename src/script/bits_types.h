#pragma once
// The old engine's bitfield types "bits", "bits8" and "bits16" as value types
// of their own. A typedef of the unsigned integers would keep scripts
// compiling but make every overload that takes "bits" the uint one again, so
// strings could not write bits in hexadecimal. As value types the size and
// calling convention stay those of the unsigned integers, and
//   - a uint (or anything that converts to one) converts to bits,
//   - bits convert implicitly to their unsigned integer (and on to int,
//     float ...), so arithmetic and calls that take integers keep working,
//   - the bitwise operators (& | ^ ~ << >> >>> and their assignments) and the
//     comparisons are the type's own and give bits again.
// One thing the old engine did that a value type cannot: a bits value as the
// expression of a switch (write "switch (uint(flags))").

#include <angelscript.h>

namespace dp {

// Registers the three types with a fresh engine (through the checked
// registration helpers: a refusal fails the engine's registration).
void registerBitsTypes(asIScriptEngine* engine);

} // namespace dp
