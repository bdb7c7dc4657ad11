// Declares the fuzz entries. Each fuzz/<name>_fuzz.cc defines one; built with
// SEATRELAY_LIBFUZZER it also becomes a libFuzzer program, otherwise the unit tests call it.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef SEATRELAY_LIBFUZZER
#define SEATRELAY_FUZZ_ENTRY(function)                                                \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    seatrelay::fuzz::function(data, size);                                            \
    return 0;                                                                         \
  }
#else
#define SEATRELAY_FUZZ_ENTRY(function)
#endif

namespace seatrelay::fuzz {

// Each checks its own invariants (crashing via abort() when one breaks) on arbitrary bytes.
void json(const std::uint8_t* data, std::size_t size);
void dotenv(const std::uint8_t* data, std::size_t size);
void expiryDate(const std::uint8_t* data, std::size_t size);
void loginAnswer(const std::uint8_t* data, std::size_t size);
void records(const std::uint8_t* data, std::size_t size);

}  // namespace seatrelay::fuzz
