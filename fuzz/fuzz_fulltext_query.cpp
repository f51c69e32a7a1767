// fulltext_query: see FuzzInputs.cpp.
#include "FuzzInputs.h"

// libFuzzer's entry point: each input goes to the full-text query parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::Run("fulltext_query", data, size);
}
